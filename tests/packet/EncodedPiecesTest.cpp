#include "packet/EncodedPieces.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/StopRequest.h"
#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/PacketCodec.h"
#include "support/EncodedTable.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"
#include "support/TestPackets.h"
#include "support/VariedRecords.h"

namespace tambrel::packet {
namespace {

// Keeps every piece it is given, by taking the string or by copying it, and
// can refuse one.
class RecordingSink final : public PieceSink {
 public:
  explicit RecordingSink(bool take) : take_(take) {}

  Status Take(std::string& piece) override {
    EXPECT_FALSE(piece.empty());
    if (take_) {
      pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      pieces.push_back(piece);
    }
    if (on_piece) on_piece(pieces.size());
    if (pieces.size() == refuse_at) return Status::IOError("the disk is full");
    return Status::Ok();
  }

  std::string Joined() const {
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    return joined;
  }

  std::vector<std::string> pieces;
  size_t refuse_at = 0;  // 0: never
  std::function<void(size_t)> on_piece;

 private:
  bool take_;
};

Packet Varied(size_t records, size_t pending) {
  Packet shape;
  shape.fields = {testing::MakeField("Nome", FieldKind::kString, 12),
                  testing::MakeField("Vidas", FieldKind::kInt16),
                  testing::WithSubtype(testing::MakeField("Nota", FieldKind::kMemo), "Text"),
                  testing::MakeField("Quando", FieldKind::kDateTime),
                  testing::MakeField("Ativo", FieldKind::kBoolean)};
  return testing::VariedPacket(shape, records, pending);
}

Packet ManyInserts(int count) {
  Packet packet;
  packet.fields.push_back(testing::MakeField("Nivel", FieldKind::kInt32));
  for (int i = 0; i < count; ++i) AppendInserted(packet, StoredRecord{0, {Value(int64_t{i})}});
  return packet;
}

const char* NameOf(PacketForm form) { return form == PacketForm::kBinary ? "binary" : "XML"; }

// The writers patch what they wrote (null flags, length prefixes, the
// record offset of the header) after writing it: a piece handed on before
// its patch would carry the wrong bytes. Every piece size, so every place a
// boundary could fall inside the metadata or inside a record, gives the
// bytes of the whole.
TEST(EncodedPiecesTest, EveryPieceSizeGivesTheBytesOfTheWhole) {
  // Past the first records, nulls mix with values in each record.
  const Packet packet = Varied(30, 4);
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    std::string whole;
    ASSERT_OK(EncodePacket(packet, form, &whole));
    const size_t metadata_end =
        form == PacketForm::kBinary
            ? (static_cast<unsigned char>(whole[kRecordOffsetOffset]) |
               static_cast<size_t>(static_cast<unsigned char>(whole[kRecordOffsetOffset + 1]))
                   << 8)
            : whole.find("<ROWDATA>") + 9;
    ASSERT_GT(metadata_end, 24u);
    ASSERT_LT(metadata_end, whole.size());
    for (const bool take : {false, true}) {
      for (size_t piece_bytes = 1; piece_bytes <= whole.size() + 1;
           piece_bytes += piece_bytes < metadata_end + 400 ? 1 : 17) {
        SCOPED_TRACE("pieces of " + std::to_string(piece_bytes) + (take ? ", taken" : ", copied"));
        RecordingSink sink(take);
        ASSERT_OK(EncodePacket(packet, form, sink, piece_bytes));
        ASSERT_EQ(sink.Joined(), whole);
        // The metadata is never split: the first piece holds it all.
        EXPECT_GT(sink.pieces.front().size(), metadata_end);
        for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) {
          EXPECT_GE(sink.pieces[i].size(), piece_bytes);
        }
      }
    }
  }
}

// Pieces end at the first record boundary past their size: never more than
// one record beyond it.
TEST(EncodedPiecesTest, PiecesStayWithinARecordOfTheirSize) {
  const Packet packet = ManyInserts(3000);  // 6 bytes a record
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    std::string whole;
    ASSERT_OK(EncodePacket(packet, form, &whole));
    const size_t widest_record = form == PacketForm::kBinary ? 6 : 40;
    for (const size_t piece_bytes : {size_t{64}, size_t{1000}, size_t{4096}}) {
      RecordingSink sink(false);
      ASSERT_OK(EncodePacket(packet, form, sink, piece_bytes));
      EXPECT_EQ(sink.Joined(), whole);
      ASSERT_GT(sink.pieces.size(), 2u);
      // The first holds the metadata, which for XML holds the change log.
      for (size_t i = 1; i + 1 < sink.pieces.size(); ++i) {
        EXPECT_GE(sink.pieces[i].size(), piece_bytes) << i;
        EXPECT_LT(sink.pieces[i].size(), piece_bytes + widest_record) << i;
      }
    }
  }
}

// A change log past the 16-bit record offset still goes whole in the first
// piece, with the header for long metadata: pieces and whole agree.
TEST(EncodedPiecesTest, LongMetadataGoesWholeInTheFirstPiece) {
  for (const int inserts : {5460, 6000}) {
    SCOPED_TRACE(inserts);
    const Packet packet = ManyInserts(inserts);
    std::string whole;
    ASSERT_OK(EncodeBinary(packet, &whole));
    RecordingSink sink(true);
    ASSERT_OK(EncodeBinary(packet, sink, 1));
    ASSERT_EQ(sink.Joined(), whole);
    const Packet loaded = testing::DecodedBinary(sink.Joined());
    EXPECT_EQ(ChangeLog(loaded), ChangeLog(packet));
    EXPECT_EQ(loaded.records.size(), static_cast<size_t>(inserts));
    // Header, metadata and one record of 6 bytes.
    EXPECT_EQ(sink.pieces.front().size(), whole.size() - 6u * (inserts - 1));
  }
}

// A sink's failure ends the encoder at once, and comes back as it was given.
TEST(EncodedPiecesTest, ASinkThatFailsEndsTheEncoder) {
  const Packet packet = Varied(40, 0);
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    RecordingSink sink(false);
    sink.refuse_at = 2;
    const Status status = EncodePacket(packet, form, sink, 512);
    EXPECT_EQ(status.code(), Status::Code::kIOError);
    EXPECT_EQ(status.message(), "the disk is full");
    EXPECT_EQ(sink.pieces.size(), 2u);
  }
}

// A stop request made while the first pieces go out ends the encoder with
// the stop's message before another piece.
TEST(EncodedPiecesTest, AStopRequestDuringTheEncodeEndsIt) {
  const Packet packet = Varied(40, 0);
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    RecordingSink sink(false);
    sink.on_piece = [](size_t count) {
      if (count == 2) RequestStop(2);
    };
    const Status status = EncodePacket(packet, form, sink, 512);
    ClearStopRequest();
    EXPECT_EQ(status.message(), kStoppedOnRequest);
    EXPECT_EQ(sink.pieces.size(), 2u);
  }
}

// A packet whose defect is in its metadata fails before any piece; one
// whose defect is in a late record fails where it meets it, with the
// engine's reason, after the pieces before it.
TEST(EncodedPiecesTest, DefectsFailWhereTheEncoderMeetsThem) {
  Packet packet = Varied(40, 0);
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    Packet early = packet;
    early.fields[0].name = form == PacketForm::kBinary ? "\u540D" : "RowState";
    RecordingSink refused(false);
    const Status status = EncodePacket(early, form, refused, 1);
    EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
    EXPECT_TRUE(refused.pieces.empty());

    Packet late = packet;
    late.records.Edit(35, [](StoredRecord& r) { r.values[1] = std::string("x"); });
    std::string whole;
    const Status whole_status = EncodePacket(late, form, &whole);
    EXPECT_FALSE(whole_status.ok());
    EXPECT_NE(whole_status.message().find("record 36"), std::string::npos)
        << whole_status.message();
    RecordingSink sink(false);
    const Status piece_status = EncodePacket(late, form, sink, 512);
    EXPECT_EQ(piece_status.code(), whole_status.code());
    EXPECT_EQ(piece_status.message(), whole_status.message());
    EXPECT_GT(sink.pieces.size(), 1u);
  }
}

// The pieces of every packet of the table, which EncodedBytesTest pins to
// the bytes of the whole-buffer writers, join to the same bytes, at the
// size the programs use and at sizes far below it.
TEST(EncodedPiecesTest, TheTableInPiecesJoinsToTheWhole) {
  for (const testing::EncodedTableCase& c : testing::EncodedTable()) {
    SCOPED_TRACE(c.name);
    std::string whole;
    ASSERT_OK(EncodePacket(c.packet, c.form, &whole));
    for (const size_t piece_bytes : {size_t{1} << 12, size_t{99999}, kEncodedPieceBytes}) {
      SCOPED_TRACE(piece_bytes);
      RecordingSink sink(false);
      ASSERT_OK(EncodePacket(c.packet, c.form, sink, piece_bytes));
      EXPECT_TRUE(sink.Joined() == whole);
      if (whole.size() > piece_bytes + (1u << 16)) {
        EXPECT_GT(sink.pieces.size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace tambrel::packet
