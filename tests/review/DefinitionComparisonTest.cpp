// The field definitions of two packets compared position by position.

#include "review/DefinitionComparison.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestPackets.h"

namespace tambrel::review {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using ::tambrel::testing::Field;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithWidth;

// Id i4, Nome string(40), Preco fixed(32,2) required.
Packet Base() {
  // Built afresh on each call, so a case that edits its packet cannot affect the next one. The
  // order matters: cases reach the fields by index, 0 for Id, 1 for Nome and 2 for Preco.
  Packet packet;
  packet.fields = {
      Field("Id", FieldKind::kInt32), WithWidth(Field("Nome", FieldKind::kString), 40),
      WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed, packet::kAttrRequired), 32), 2)};
  return packet;
}

// Which parts of one position differ, as "name kind size decimals
// attributes" flags.
struct Expected {
  // Counts visible fields only, from 0, so it can be lower than the field's index in the packet
  // when a hidden field stands before it.
  size_t position;
  bool name, kind, size, decimals, attributes;
};

// Each case edits one of two equal packets and lists the positions that must then differ, in
// rising order. An empty list means the edit must go unreported.
TEST(DefinitionComparisonTest, EachPartOfADefinitionIsCompared) {
  const struct {
    const char* what;
    std::function<void(std::vector<FieldDef>&)> change;
    std::vector<Expected> differences;
  } cases[] = {
      {"equal", [](std::vector<FieldDef>&) {}, {}},
      {"name",
       [](std::vector<FieldDef>& f) { f[1].name = "Name"; },
       {{1, true, false, false, false, false}}},
      {"name in another case",
       [](std::vector<FieldDef>& f) { f[1].name = "nome"; },
       {{1, true, false, false, false, false}}},
      {"kind of the same size",
       [](std::vector<FieldDef>& f) { f[0].kind = FieldKind::kUInt32; },
       {{0, false, true, false, false, false}}},
      {"kind and size",
       [](std::vector<FieldDef>& f) { f[0].kind = FieldKind::kFloat; },
       {{0, false, true, true, false, false}}},
      {"width",
       [](std::vector<FieldDef>& f) { f[1] = WithWidth(Field("Nome", FieldKind::kString), 255); },
       {{1, false, false, true, false, false}}},
      {"decimals",
       [](std::vector<FieldDef>& f) {
         // The whole definition is replaced, so width 32 and the required attribute are given
         // again. Left out, they would differ too, and the case would no longer show decimals
         // alone going from 2 to 4.
         f[2] = WithDecimals(
             WithWidth(Field("Preco", FieldKind::kFixed, packet::kAttrRequired), 32), 4);
       },
       {{2, false, false, false, true, false}}},
      {"decimals absent",
       [](std::vector<FieldDef>& f) {
         // Having no decimals is not the same as having any number of them: against the 2 of the
         // base packet it counts as a difference in decimals, and in nothing else.
         f[2] = WithWidth(Field("Preco", FieldKind::kFixed, packet::kAttrRequired), 32);
       },
       {{2, false, false, false, true, false}}},
      {"required dropped",
       [](std::vector<FieldDef>& f) { f[2].attributes = 0; },
       {{2, false, false, false, false, true}}},
      {"read-only",
       [](std::vector<FieldDef>& f) { f[0].attributes = packet::kAttrReadOnly; },
       {{0, false, false, false, false, true}}},
      {"link",
       [](std::vector<FieldDef>& f) { f[1].attributes = packet::kAttrLink; },
       {{1, false, false, false, false, true}}},
      {"unknown bit",
       [](std::vector<FieldDef>& f) { f[1].attributes = 0x0100; },
       {{1, false, false, false, false, true}}},
      {"two positions, in order",
       [](std::vector<FieldDef>& f) {
         // Fields are paired by position, never looked up by name, so two swapped names give two
         // differences and not a match.
         f[0].name = "Nome";
         f[1].name = "Id";
       },
       {{0, true, false, false, false, false}, {1, true, false, false, false, false}}},
      // A hidden field has no position: the positions after it do not shift.
      {"hidden field between",
       [](std::vector<FieldDef>& f) {
         // Nome and Preco move to indexes 2 and 3 of the vector but keep positions 1 and 2, so
         // each still meets its own old definition.
         f.insert(f.begin() + 1, Field("Secret", FieldKind::kInt32, packet::kAttrHidden));
       },
       {}},
      // Told by the value comparison, not here.
      {"a position more",
       [](std::vector<FieldDef>& f) { f.push_back(Field("Extra", FieldKind::kInt32)); },
       {}},
      {"a position less", [](std::vector<FieldDef>& f) { f.pop_back(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Packet old_packet = Base();
    Packet new_packet = Base();
    c.change(new_packet.fields);
    const std::vector<DefinitionDifference> got = CompareDefinitions(old_packet, new_packet);
    // Has to stop the test on a mismatch, since the loop below indexes the expected list by the
    // result's count.
    ASSERT_EQ(got.size(), c.differences.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Expected& want = c.differences[i];
      EXPECT_EQ(got[i].position, want.position);
      EXPECT_EQ(got[i].name, want.name);
      EXPECT_EQ(got[i].kind, want.kind);
      EXPECT_EQ(got[i].size, want.size);
      EXPECT_EQ(got[i].decimals, want.decimals);
      EXPECT_EQ(got[i].attributes, want.attributes);
      // A changed name or kind is enough to make this true; size, decimals or attributes alone are
      // not. So "kind and size" gives true and "width" gives false.
      EXPECT_EQ(got[i].MovesValues(), want.name || want.kind);
    }
    // Either way round, the same positions differ.
    EXPECT_EQ(CompareDefinitions(new_packet, old_packet).size(), c.differences.size());
  }
}

TEST(DefinitionComparisonTest, BothDefinitionsAreCopiedAsAReportShowsThem) {
  const Packet old_packet = Base();
  Packet new_packet = Base();
  // Changes everything but the kind: the name, the width from 32 to 18, the decimals from 2 to 4
  // and the attributes.
  new_packet.fields[2] = WithDecimals(WithWidth(Field("Valor", FieldKind::kFixed, 0x0012), 18), 4);
  std::vector<DefinitionDifference> got;
  {
    const Packet gone = new_packet;  // the result must not point into its packets
    got = CompareDefinitions(old_packet, gone);
  }
  ASSERT_EQ(got.size(), 1u);
  const FieldDefinition& before = got[0].old_field;
  const FieldDefinition& after = got[0].new_field;
  EXPECT_EQ(before.name, "Preco");
  EXPECT_EQ(before.kind, FieldKind::kFixed);
  // The size is held as text, while the decimals below compare as a number.
  EXPECT_EQ(before.size, "32");
  EXPECT_EQ(before.decimals, 2);
  EXPECT_EQ(before.attributes, packet::kAttrRequired);
  EXPECT_EQ(after.name, "Valor");
  EXPECT_EQ(after.size, "18");
  EXPECT_EQ(after.decimals, 4);
  EXPECT_EQ(after.attributes, 0x0012);
  EXPECT_TRUE(got[0].name && got[0].size && got[0].decimals && got[0].attributes);
  EXPECT_FALSE(got[0].kind);
}

TEST(DefinitionComparisonTest, AttributeNamesTellEveryBit) {
  // Names come in a fixed order, whatever order the bits were combined in. Bits without a name are
  // gathered into one four-digit hex entry at the end: 0x0030 has two such bits but gives one
  // string, and 0x8001 gives "hidden" for its lowest bit, then "0x8000" for the rest.
  const struct {
    uint16_t bits;
    std::vector<std::string> names;
  } cases[] = {
      {0, {}},
      {packet::kAttrRequired, {"required"}},
      {packet::kAttrHidden | packet::kAttrReadOnly, {"read-only", "hidden"}},
      {packet::kAttrLink | packet::kAttrRequired, {"required", "link"}},
      {0x0030, {"0x0030"}},
      {0x8001, {"hidden", "0x8000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeNames(c.bits), c.names) << c.bits;
}

}  // namespace
}  // namespace tambrel::review
