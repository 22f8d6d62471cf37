// A binary packet read in place keeps the file's bytes and decodes a record
// when it is read. What it shows must be what a store holding every record
// itself shows, also once records are appended, set or given new states.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "support/PacketAssertions.h"
#include "support/TestPackets.h"
#include "support/VariedRecords.h"

namespace tambrel::packet {
namespace {

using testing::ExpectSamePacket;
using testing::ExpectSameValue;
using testing::Field;
using testing::WithWidth;

Packet Shape() {
  Packet shape;
  shape.fields = {Field("Id", FieldKind::kInt32),
                  WithWidth(Field("Nome", FieldKind::kString), 20),
                  Field("Peso", FieldKind::kFloat),
                  Field("Largo", FieldKind::kWideString),
                  Field("Nota", FieldKind::kMemo),
                  Field("Quando", FieldKind::kDateTime),
                  WithWidth(Field("Bytes", FieldKind::kBytes), 4)};
  for (FieldDef& field : shape.fields) {
    if (field.kind == FieldKind::kMemo) field.properties.push_back(MakeStringProperty("SUBTYPE", "Text"));
  }
  return shape;
}

// The varied packet through the binary form, read in place, and the same
// packet held by a store of its own (every record copied out and in).
struct Pair {
  SharedBytes bytes;
  Packet in_place;
  Packet held;
};

Pair ReadBoth(size_t records, size_t pending) {
  const Packet varied = testing::VariedPacket(Shape(), records, pending);
  std::string encoded;
  EXPECT_TRUE(EncodeBinary(varied, &encoded).ok());
  Pair pair;
  pair.bytes = HoldBytes(encoded);
  EXPECT_TRUE(DecodeBinary(pair.bytes, &pair.in_place).ok);
  pair.held = pair.in_place;
  RecordStore own;
  for (size_t i = 0; i < pair.in_place.records.size(); ++i) own.push_back(pair.in_place.records[i]);
  pair.held.records = std::move(own);
  return pair;
}

TEST(InPlaceRecords, ShowTheSameRecordsAsAStoreOfTheirOwn) {
  Pair pair = ReadBoth(60, 5);
  ExpectSamePacket(pair.in_place, pair.held);
  EXPECT_EQ(VisibleRecords(pair.in_place), VisibleRecords(pair.held));
  // Written again, both give the file's bytes.
  std::string again, from_held;
  ASSERT_TRUE(EncodeBinary(pair.in_place, &again).ok());
  ASSERT_TRUE(EncodeBinary(pair.held, &from_held).ok());
  EXPECT_EQ(again, pair.bytes->view());
  EXPECT_EQ(from_held, pair.bytes->view());
  // The estimate of the widest file may be generous, never short.
  EXPECT_GE(pair.in_place.records.WidestFileSize(), pair.bytes->size() - 100);
}

TEST(InPlaceRecords, ChangesAfterTheFileAreTheStoresOwn) {
  Pair pair = ReadBoth(12, 0);
  Packet& in_place = pair.in_place;
  Packet& held = pair.held;
  const std::vector<Value> added = {int64_t{77}, std::string("novo"), 1.5, std::string("ação"),
                                    std::string("x\r\ny"), Value{}, std::string("ab")};
  for (Packet* packet : {&in_place, &held}) {
    AppendInsertedValues(*packet, added);
    packet->records.SetState(3, kRowDeleted);
  }
  ExpectSamePacket(in_place, held);

  // Setting a record of the file keeps every other record as it was.
  StoredRecord replaced = in_place.records[5];
  replaced.values[0] = int64_t{-5};
  in_place.records.Set(5, replaced);
  held.records.Set(5, replaced);
  ExpectSamePacket(in_place, held);

  // A copy shares the file's bytes and stands on its own.
  Packet copy = in_place;
  copy.records.SetState(0, kRowModified);
  EXPECT_EQ(in_place.records.State(0), held.records.State(0));
  in_place.records.resize(4);
  held.records.resize(4);
  ExpectSamePacket(in_place, held);
  EXPECT_EQ(copy.records.size(), 13u);
  EXPECT_EQ(copy.records.State(0), kRowModified);
}

// The same bytes opened again (each rehearsal of a clean opens the held file
// anew) give the same packet; the packets do not keep the bytes alive once
// they are gone.
TEST(InPlaceRecords, TheSameBytesReadAgainGiveTheSamePacket) {
  Pair pair = ReadBoth(30, 3);
  Packet again;
  ASSERT_TRUE(DecodePacketInPlace(pair.bytes, &again).ok);
  ExpectSamePacket(again, pair.in_place);
  EXPECT_EQ(again.form, PacketForm::kBinary);
  EXPECT_FALSE(again.changed);

  // Other bytes with the same content are read on their own.
  Packet other;
  ASSERT_TRUE(DecodePacketInPlace(HoldBytes(std::string(pair.bytes->view())), &other).ok);
  ExpectSamePacket(other, pair.in_place);

  const std::weak_ptr<const HeldBytes> watched = pair.bytes;
  pair.bytes.reset();
  pair.in_place = Packet();
  EXPECT_FALSE(watched.expired());  // `again` still reads from them
  again = Packet();
  // `held` holds copies and `other` bytes of its own.
  EXPECT_TRUE(watched.expired());
}

// A broken last record is found when the file is read, not when the
// record is: the read fails, inside that record, and keeps nothing.
TEST(InPlaceRecords, ABrokenRecordFailsTheReadNotALaterLoad) {
  Pair pair = ReadBoth(40, 0);
  std::string bytes(pair.bytes->view());
  bytes.resize(bytes.size() - 1);
  Packet packet;
  const DecodeResult result = DecodeBinary(HoldBytes(bytes), &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason.find("past the end"), std::string::npos) << result.Describe();
  EXPECT_LT(result.offset, bytes.size());
  EXPECT_GT(result.offset, bytes.size() - 400);
  EXPECT_TRUE(packet.fields.empty());
  EXPECT_TRUE(packet.records.empty());
}

// Records read one at a time as they are written read as the file's reader
// reads them, and a record cut short or followed by more is refused with
// the reason a file's reader gives.
TEST(BinaryRecordReader, ReadsEachRecordAsTheFileReadsItAndRefusesOneNotWhole) {
  const Pair pair = ReadBoth(60, 5);
  const RecordSource* source = pair.in_place.records.SourceOf(0);
  ASSERT_NE(source, nullptr);
  BinaryRecordReader reader(pair.in_place.fields);
  EXPECT_EQ(reader.size(), 0u);
  std::vector<Value> from_reader;
  std::vector<HeldCell> file_cells, reader_cells;
  for (size_t r = 0; r < pair.in_place.records.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const std::string_view record = source->BinaryRecordBytes(r);
    ASSERT_TRUE(reader.Take(record).ok);
    ASSERT_EQ(reader.size(), 1u);
    EXPECT_EQ(reader.State(0), pair.held.records.State(r));
    reader.LoadValues(0, &from_reader);
    const StoredRecord held = pair.held.records[r];
    ASSERT_EQ(from_reader.size(), held.values.size());
    for (size_t f = 0; f < held.values.size(); ++f) ExpectSameValue(from_reader[f], held.values[f]);
    // Equal bytes in the same framing: a comparison may skip decoding them.
    ASSERT_EQ(source->StoredCells(r, &file_cells), reader.StoredCells(0, &reader_cells));
    for (size_t f = 0; f < pair.in_place.fields.size(); ++f) {
      EXPECT_TRUE(reader.SameCellForm(f, *source, f));
      EXPECT_TRUE(source->SameCellForm(f, reader, f));
    }
  }
  EXPECT_FALSE(reader.SameCellForm(0, *source, 1));  // an integer is not a string

  const std::string record(source->BinaryRecordBytes(3));
  const DecodeResult short_one = reader.Take(std::string_view(record).substr(0, record.size() - 1));
  EXPECT_FALSE(short_one.ok);
  EXPECT_NE(short_one.reason.find("past the end"), std::string::npos) << short_one.Describe();
  EXPECT_EQ(reader.size(), 0u);
  const std::string longer = record + '\0';
  const DecodeResult long_one = reader.Take(longer);
  EXPECT_FALSE(long_one.ok);
  EXPECT_EQ(long_one.Describe(), "bytes after the record at byte " + std::to_string(record.size()));
  EXPECT_EQ(reader.size(), 0u);
  const std::string flags_only = record.substr(0, 1);
  EXPECT_FALSE(reader.Take(flags_only).ok);
  EXPECT_FALSE(reader.Take({}).ok);
}

}  // namespace
}  // namespace tambrel::packet
