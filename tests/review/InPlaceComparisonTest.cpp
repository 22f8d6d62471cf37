// Two packets read in place are compared cell by cell as the files hold
// them, decoding only cells whose bytes differ, and records being written
// are compared as they are written. The result must be the one the
// comparison of the decoded records gives, for packets of the same fields
// and of others.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/EncodedPieces.h"
#include "review/PacketComparison.h"
#include "support/TestPackets.h"
#include "support/VariedRecords.h"

namespace tambrel::review {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using ::tambrel::testing::Field;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithSubtype;
using ::tambrel::testing::WithWidth;

Packet Shape(std::vector<FieldDef> fields) {
  Packet shape;
  shape.fields = std::move(fields);
  return shape;
}

// `packet` written in the binary form and read back in place, and the same
// records held by a store of their own.
struct Both {
  Packet in_place;
  Packet held;
};

Both ReadBoth(const Packet& packet) {
  std::string bytes;
  EXPECT_TRUE(packet::EncodeBinary(packet, &bytes).ok());
  Both both;
  EXPECT_TRUE(packet::DecodeBinary(HoldBytes(bytes), &both.in_place).ok);
  both.held = both.in_place;
  packet::RecordStore own;
  for (size_t i = 0; i < both.in_place.records.size(); ++i) {
    own.push_back(both.in_place.records[i]);
  }
  both.held.records = std::move(own);
  return both;
}

void ExpectSameChange(const ValueChange& a, const ValueChange& b) {
  EXPECT_EQ(a.record, b.record);
  EXPECT_EQ(a.before, b.before);
  EXPECT_EQ(a.after, b.after);
}

void ExpectSameComparison(const PacketComparison& a, const PacketComparison& b) {
  EXPECT_EQ(a.old_records, b.old_records);
  EXPECT_EQ(a.new_records, b.new_records);
  EXPECT_EQ(a.old_positions, b.old_positions);
  EXPECT_EQ(a.new_positions, b.new_positions);
  ASSERT_EQ(a.fields.size(), b.fields.size());
  for (size_t p = 0; p < a.fields.size(); ++p) {
    SCOPED_TRACE("position " + std::to_string(p));
    EXPECT_EQ(a.fields[p].changed, b.fields[p].changed);
    ASSERT_EQ(a.fields[p].causes.size(), b.fields[p].causes.size());
    for (size_t c = 0; c < a.fields[p].causes.size(); ++c) {
      EXPECT_EQ(a.fields[p].causes[c].cause, b.fields[p].causes[c].cause);
      EXPECT_EQ(a.fields[p].causes[c].count, b.fields[p].causes[c].count);
      ExpectSameChange(a.fields[p].causes[c].first, b.fields[p].causes[c].first);
    }
    ASSERT_EQ(a.fields[p].examples.size(), b.fields[p].examples.size());
    for (size_t e = 0; e < a.fields[p].examples.size(); ++e) {
      ExpectSameChange(a.fields[p].examples[e], b.fields[p].examples[e]);
    }
  }
  EXPECT_EQ(a.unmatched_fields.size(), b.unmatched_fields.size());
}

// Fields of each kind of value the comparison tells apart.
std::vector<FieldDef> ComparedFields() {
  return {
      Field("Id", FieldKind::kInt32),
      WithWidth(Field("Nome", FieldKind::kString), 12),
      Field("Peso", FieldKind::kFloat),
      WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 19), 2),
      Field("Dia", FieldKind::kDate),
      Field("Quando", FieldKind::kDateTime),
      WithWidth(Field("Largo", FieldKind::kWideString), 8),
      WithSubtype(Field("Nota", FieldKind::kMemo), "Text"),
      WithWidth(Field("Chave", FieldKind::kBytes), 4),
      Field("Ativo", FieldKind::kBoolean),
  };
}

// The same fields but narrower, other decimals, another kind and one
// position fewer: cells no longer compare by their bytes everywhere.
std::vector<FieldDef> OtherComparedFields() {
  std::vector<FieldDef> other = ComparedFields();
  other[1] = WithWidth(Field("Nome", FieldKind::kString), 5);
  other[3] = WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 19), 4);
  other[2] = Field("Peso", FieldKind::kInt64);
  other.pop_back();
  return other;
}

TEST(InPlaceComparison, GivesWhatTheDecodedRecordsGive) {
  const std::vector<FieldDef> fields = ComparedFields();
  const std::vector<FieldDef> other = OtherComparedFields();

  const Packet base = ::tambrel::testing::VariedPacket(Shape(fields), 80, 0);
  struct Case {
    const char* what;
    Packet old_packet, new_packet;
  };
  std::vector<Case> cases;
  cases.push_back({"the same records", base, base});
  // Some values changed: every other record's name and every third date.
  Packet edited = base;
  for (size_t r = 0; r < edited.records.size(); ++r) {
    edited.records.Edit(r, [&](packet::StoredRecord& record) {
      if (r % 2 == 0) record.values[1] = std::string("outro");
      if (r % 3 == 0) record.values[5] = packet::Value{};
      if (r % 5 == 0) record.values[7] = std::string("ação\r\n");
    });
  }
  cases.push_back({"values changed", base, edited});
  cases.push_back({"other records", base, ::tambrel::testing::VariedPacket(Shape(fields), 60, 7)});
  cases.push_back({"other fields", base, ::tambrel::testing::VariedPacket(Shape(other), 80, 0)});
  cases.push_back({"other fields, reversed",
                   ::tambrel::testing::VariedPacket(Shape(other), 80, 0), base});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Both old_side = ReadBoth(c.old_packet);
    const Both new_side = ReadBoth(c.new_packet);
    for (const size_t examples : {size_t{0}, size_t{3}, size_t{100}}) {
      const PacketComparison held =
          ComparePackets(old_side.held, new_side.held, examples);
      EXPECT_EQ(held.changed_values() == 0, std::string(c.what) == "the same records");
      ExpectSameComparison(ComparePackets(old_side.in_place, new_side.in_place, examples), held);
      ExpectSameComparison(ComparePackets(old_side.in_place, new_side.held, examples), held);
      ExpectSameComparison(ComparePackets(old_side.held, new_side.in_place, examples), held);
    }
  }
}

// Records compared as they are written give what the comparison of the
// written packet gives: the records held when writing began and those
// written one by one, decoded or compared by their bytes.
TEST(WrittenRecordComparison, GivesWhatTheWrittenPacketGives) {
  const std::vector<FieldDef> fields = ComparedFields();
  const std::vector<FieldDef> other = OtherComparedFields();

  const Packet base = ::tambrel::testing::VariedPacket(Shape(fields), 70, 0);
  const Packet pending_old = ::tambrel::testing::VariedPacket(Shape(fields), 70, 9);
  struct Case {
    const char* what;
    const Packet& old_packet;
    Packet written;  // its records are the ones written
    size_t held;     // how many of them are held when writing begins
  };
  Packet renamed = base;
  for (size_t r = 0; r < renamed.records.size(); ++r) {
    renamed.records.Edit(r, [&](packet::StoredRecord& record) {
      if (r % 2 == 0) record.values[1] = std::string("outro");
      if (r % 3 == 0) record.values[4] = packet::Value{};
    });
  }
  std::vector<Case> cases;
  cases.push_back({"the same records", base, base, 0});
  cases.push_back({"the same records, some held first", base, base, 25});
  cases.push_back({"values changed", base, renamed, 10});
  cases.push_back(
      {"fewer records", base, ::tambrel::testing::VariedPacket(Shape(fields), 50, 0), 0});
  cases.push_back(
      {"more records", base, ::tambrel::testing::VariedPacket(Shape(fields), 90, 0), 0});
  cases.push_back({"other fields", base, ::tambrel::testing::VariedPacket(Shape(other), 70, 0), 5});
  cases.push_back(
      {"the same records, read from a file with inserts pending", pending_old, base, 0});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Both old_side = ReadBoth(c.old_packet);
    // The fields as the fresh file read from its template holds them.
    Packet header = ReadBoth(Shape(c.written.fields)).in_place;
    ASSERT_TRUE(header.records.empty());
    using Where = WrittenRecordComparison::Where;
    for (const size_t examples : {size_t{0}, size_t{3}}) {
      for (const Packet* old_packet : {&old_side.in_place, &old_side.held}) {
        for (const Where where : {Where::kInTheCaller, Where::kOnItsOwnThread}) {
          WrittenRecordComparison followed(*old_packet, header, examples, where);
          packet::StringSink sink;
          packet::InsertedRecordStream stream(sink, 4096, &followed);
          Packet start = header;
          for (size_t r = 0; r < c.held; ++r) {
            packet::AppendInsertedValues(start, c.written.records[r].values);
          }
          ASSERT_TRUE(stream.Start(start, c.written.records.size()).ok());
          for (size_t r = c.held; r < c.written.records.size(); ++r) {
            ASSERT_TRUE(stream.Add(c.written.records[r].values).ok());
          }
          ASSERT_TRUE(stream.Finish().ok());
          EXPECT_EQ(followed.records_written(), c.written.records.size());
          EXPECT_EQ(followed.failure(), "");

          Packet written;
          ASSERT_TRUE(packet::DecodeBinary(HoldBytes(sink.bytes()), &written).ok);
          const PacketComparison expected = ComparePackets(*old_packet, written, examples);
          const std::optional<PacketComparison> streamed = followed.Finish();
          ASSERT_TRUE(streamed.has_value());
          ExpectSameComparison(*streamed, expected);
          EXPECT_EQ(expected.changed_values() == 0,
                    std::string(c.what).starts_with("the same records"));
        }
      }
    }
  }
}

// A written record its reader refuses, or one that is not an insert, ends
// the comparison with the reason, never a partial result.
TEST(WrittenRecordComparison, ARecordThatCannotBeReadBackEndsIt) {
  const Packet base = ::tambrel::testing::VariedPacket(
      Shape({Field("Id", FieldKind::kInt32), WithWidth(Field("Nome", FieldKind::kString), 12)}), 4,
      0);
  const Both old_side = ReadBoth(base);
  const packet::RecordSource* source = old_side.in_place.records.SourceOf(0);
  ASSERT_NE(source, nullptr);
  const Packet header = ReadBoth(Shape(base.fields)).in_place;

  for (const auto where : {WrittenRecordComparison::Where::kInTheCaller,
                           WrittenRecordComparison::Where::kOnItsOwnThread}) {
    WrittenRecordComparison cut(old_side.in_place, header, 3, where);
    std::string record(source->BinaryRecordBytes(0));
    record[0] = static_cast<char>(packet::kRowInserted);
    cut.RecordWritten(record);
    cut.RecordWritten(std::string_view(record).substr(0, record.size() - 1));
    cut.RecordWritten(record);
    EXPECT_EQ(cut.records_written(), 3u);
    EXPECT_TRUE(cut.failure().starts_with("written record 2: ")) << cut.failure();
    EXPECT_FALSE(cut.Finish().has_value());

    WrittenRecordComparison unchanged(old_side.in_place, header, 3, where);
    record[0] = 0;
    unchanged.RecordWritten(record);
    EXPECT_EQ(unchanged.failure(), "written record 1 is not an insert");
    EXPECT_FALSE(unchanged.Finish().has_value());
  }
}

}  // namespace
}  // namespace tambrel::review
