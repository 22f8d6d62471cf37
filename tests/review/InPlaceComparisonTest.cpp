// Two packets read in place are compared cell by cell as the files hold
// them, decoding only cells whose bytes differ. The result must be the one
// the comparison of the decoded records gives, for packets of the same
// fields and of others.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "packet/BinaryCodec.h"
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
  EXPECT_TRUE(packet::DecodeBinary(std::make_shared<const std::string>(bytes), &both.in_place).ok);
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

TEST(InPlaceComparison, GivesWhatTheDecodedRecordsGive) {
  const std::vector<FieldDef> fields = {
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
  // The same fields but narrower, other decimals, another kind and one
  // position fewer: cells no longer compare by their bytes everywhere.
  std::vector<FieldDef> other = fields;
  other[1] = WithWidth(Field("Nome", FieldKind::kString), 5);
  other[3] = WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 19), 4);
  other[2] = Field("Peso", FieldKind::kInt64);
  other.pop_back();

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

}  // namespace
}  // namespace tambrel::review
