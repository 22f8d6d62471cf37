/*
 * Checks, against exact strings, the text that describes how two packets differ: shortened and
 * quoted values, the lines for each difference, the summary and the field definitions. Apart from
 * the first two tests, each builds small packets in memory, compares them with ComparePackets or
 * CompareDefinitions and hands the result to the text functions, so a change in the comparison can
 * fail these tests too. In the expected lines records are numbered from 1 and positions from 0.
 * The tests share no state.
 */
#include "tools/ChangeSummaryText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestPackets.h"

namespace tambrel::tools {
namespace {

using review::CompareDefinitions;
using review::ComparePackets;
using review::DefinitionDifference;
using review::PacketComparison;

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using packet::Value;
using ::tambrel::testing::Field;
using ::tambrel::testing::MakePacket;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithWidth;

// The limit counts characters of the original text, before any escaping: four tabs with a limit of
// 2 keep two tabs, shown as eight characters, and then the dots. A text of exactly the limit gets
// no dots. A control character of two bytes, such as C2 9B, is escaped byte by byte, while an
// ill-formed byte passes through as it is.
TEST(ChangeSummaryTextTest, ShortTextCutsWholeCharactersAndEscapesControls) {
  const std::string sixty(60, 'a');
  const struct {
    std::string text;
    size_t max;
    std::string shown;
  } cases[] = {
      {"", 60, ""},
      {"Ana", 60, "Ana"},
      {sixty, 60, sixty},
      {sixty + "b", 60, sixty + "..."},
      {"çãoção", 3, "ção..."},
      {"日本語", 2, "日本..."},
      {"ab\xFF\xFE", 3, "ab\xFF..."},  // an ill-formed byte counts as one
      {std::string("a\0b\nc", 5), 60, "a\\x00b\\x0Ac"},
      {"x\xC2\x9By", 60, "x\\xC2\\x9By"},
      {"\t\t\t\t", 2, "\\x09\\x09..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortText(c.text, c.max), c.shown) << c.text;
  }
}

// Quotes inside a value are not escaped, and the quotes around it keep an empty string apart from
// null. The limit of 60 covers the value alone: 70 letters become 60, with the dots and the quotes
// on top.
TEST(ChangeSummaryTextTest, ValuesAreQuotedAndNullIsNamed) {
  EXPECT_EQ(ShownValue(std::nullopt), "null");
  EXPECT_EQ(ShownValue(std::string()), "\"\"");
  EXPECT_EQ(ShownValue(std::string("a \"b\"")), "\"a \"b\"\"");
  EXPECT_EQ(ShownValue(std::string(70, 'z')), "\"" + std::string(60, 'z') + "...\"");
}

TEST(ChangeSummaryTextTest, NothingToTellForEqualPackets) {
  const Packet packet = MakePacket({Field("Id", FieldKind::kInt32)}, {{int64_t{1}}});
  const PacketComparison comparison = ComparePackets(packet, packet);
  // Asking for examples must not produce lines when no value differs.
  EXPECT_TRUE(ChangeLines(comparison, {.examples = 3}).empty());
  EXPECT_EQ(ChangeSummary(comparison), "no differences");
  // File names are escaped as well, so a line break in a name cannot split the line.
  EXPECT_EQ(ComparedCounts(comparison, "a.cds", "b\n.cds"),
            "a.cds: 1 record, 1 field; b\\x0A.cds: 1 record, 1 field");
}

// Every kind of line at once: extra records and positions, a renamed
// field that changed kind, a field with two causes, examples.
TEST(ChangeSummaryTextTest, LinesTellRecordsPositionsFieldsCausesAndExamples) {
  const Packet old_packet =
      MakePacket({Field("Id", FieldKind::kInt32), Field("Nome", FieldKind::kString),
                  Field("Obs", FieldKind::kString)},
                 {{int64_t{1}, std::string("Ana Maria"), Value()},
                  {int64_t{2}, std::string("Bia"), std::string("x")},
                  {int64_t{3}, std::string("Carla Luz"), std::string("y")},
                  {int64_t{4}, std::string("Dora"), std::string("z")}});
  // Fields pair by position, so Nome meets Name although the names differ. A WIDTH of 10 bytes
  // holds 5 UTF-16 units, which is why "Ana M" and "Carla" count as cut to the size, while "Bea"
  // is as long as "Bia" and falls under another change. Obs is null on both sides in record 1, so
  // only records 2 and 3 differ there.
  const Packet new_packet = MakePacket(
      {Field("Id", FieldKind::kInt32), WithWidth(Field("Name", FieldKind::kWideString), 10),
       Field("Obs", FieldKind::kInt32), Field("Extra", FieldKind::kInt32)},
      {{int64_t{1}, std::string("Ana M"), Value(), int64_t{0}},
       {int64_t{2}, std::string("Bea"), Value(), int64_t{0}},
       {int64_t{3}, std::string("Carla"), Value(), int64_t{0}}});
  const PacketComparison comparison = ComparePackets(old_packet, new_packet);

  // The number limits the examples of each field: Name differs in three records, but only the
  // first two get a line. The counts by cause still cover all three.
  const std::vector<std::string> with_examples = ChangeLines(comparison, {.examples = 2});
  EXPECT_EQ(with_examples,
            (std::vector<std::string>{
                "record 4 only in OLD",
                "position 3 only in NEW: Extra",
                "Nome -> Name (position 1, string -> string.uni): 3 of 3 values differ",
                "  cut to the field's size: 2, first at record 1: \"Ana Maria\" -> \"Ana M\"",
                "  other change: 1, first at record 2: \"Bia\" -> \"Bea\"",
                "  record 1: \"Ana Maria\" -> \"Ana M\"",
                "  record 2: \"Bia\" -> \"Bea\"",
                "Obs (position 2, string -> i4): 2 of 3 values differ",
                "  stored as another kind: 2, first at record 2: \"x\" -> null",
                "  record 2: \"x\" -> null",
                "  record 3: \"y\" -> null",
            }));
  // Without examples: the same lines but those of the examples.
  std::vector<std::string> without_examples;
  for (const std::string& line : with_examples) {
    // The two leading spaces matter: they drop the example lines but keep "record 4 only in OLD",
    // which starts at the margin.
    if (!line.starts_with("  record ")) without_examples.push_back(line);
  }
  EXPECT_EQ(ChangeLines(comparison), without_examples);
  // The total adds up the fields: 3 values of Name and 2 of Obs. Record 4 and the position of
  // Extra have no partner, so they are told apart from the differing values.
  EXPECT_EQ(ChangeSummary(comparison),
            "5 values differ in 2 fields; 1 record only in OLD; 1 position only in NEW");
  EXPECT_EQ(ComparedCounts(comparison, "old.cds", "new.xml"),
            "old.cds: 4 records, 3 fields; new.xml: 3 records, 4 fields");
}

TEST(ChangeSummaryTextTest, CountsAgreeInNumber) {
  const Packet one = MakePacket({Field("Id", FieldKind::kInt32)}, {{int64_t{1}}});
  const Packet other = MakePacket({Field("Id", FieldKind::kInt32)}, {{int64_t{2}}});
  const PacketComparison single = ComparePackets(one, other);
  EXPECT_EQ(ChangeLines(single).front(), "Id (position 0): 1 of 1 value differs");
  EXPECT_EQ(ChangeSummary(single), "1 value differs in 1 field");

  // The first record holds the same Id as the packet `one`, so no value differs and only the
  // unpaired records and the unpaired position are left to tell. Neighbouring records are joined
  // into one range, "records 2 to 3".
  const Packet many =
      MakePacket({Field("Id", FieldKind::kInt32), Field("B", FieldKind::kInt32)},
                 {{int64_t{1}, Value()}, {int64_t{2}, Value()}, {int64_t{3}, Value()}});
  const PacketComparison more = ComparePackets(one, many);
  EXPECT_EQ(ChangeLines(more),
            (std::vector<std::string>{"records 2 to 3 only in NEW", "position 1 only in NEW: B"}));
  EXPECT_EQ(ChangeSummary(more), "2 records only in NEW; 1 position only in NEW");
  EXPECT_EQ(ChangeSummary(ComparePackets(many, one)),
            "2 records only in OLD; 1 position only in OLD");
}

// The size is shown even for a field without a WIDTH, as in "i4 4", and decimals follow it after a
// point, as in "8.2". An attribute bit without a name appears in hexadecimal after the named ones,
// so it is not lost from the text.
TEST(ChangeSummaryTextTest, DefinitionsShowKindSizeDecimalsAndAttributes) {
  const struct {
    FieldDef field;
    std::string text;
  } cases[] = {
      {WithWidth(Field("TextureUp", FieldKind::kString), 255), "TextureUp (string 255)"},
      {Field("Id", FieldKind::kInt32), "Id (i4 4)"},
      {WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed, packet::kAttrRequired), 8), 2),
       "Preco (fixed 8.2, required)"},
      {Field("Cor", FieldKind::kInt32, packet::kAttrReadOnly | packet::kAttrLink | 0x0100),
       "Cor (i4 4, read-only, link, 0x0100)"},
      {Field("a\nb", FieldKind::kFloat), "a\\x0Ab (r8 8)"},
  };
  for (const auto& c : cases) {
    const Packet one = MakePacket({c.field}, {});
    // This field differs from each case in both name and kind, so the comparison yields exactly
    // one difference, whose old side is the definition under test.
    const Packet none = MakePacket({Field("Other", FieldKind::kBoolean)}, {});
    const std::vector<DefinitionDifference> differences = CompareDefinitions(one, none);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(DefinitionText(differences[0].old_field), c.text);
  }
}

// A swap of two names, a kind changed, decimals and attributes changed: the
// definition lines tell each, the moved-value lines only the names and kinds.
TEST(ChangeSummaryTextTest, DefinitionAndMovedValueLinesAndTheSummary) {
  const Packet old_packet = MakePacket(
      {WithWidth(Field("Up", FieldKind::kString), 120),
       WithWidth(Field("Down", FieldKind::kString), 120), Field("Peso", FieldKind::kFloat),
       Field("Raio", FieldKind::kFloat),
       WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed, packet::kAttrRequired), 8), 2)},
      {});
  const Packet new_packet =
      MakePacket({WithWidth(Field("Down", FieldKind::kString), 120),
                  WithWidth(Field("Up", FieldKind::kString), 120), Field("Peso", FieldKind::kMoney),
                  Field("Alcance", FieldKind::kInt32),
                  WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 8), 4)},
                 {});
  const std::vector<DefinitionDifference> differences = CompareDefinitions(old_packet, new_packet);
  EXPECT_EQ(DefinitionLines(differences),
            (std::vector<std::string>{
                "position 0: Up (string 120) -> Down (string 120)",
                "position 1: Down (string 120) -> Up (string 120)",
                "position 2: Peso (r8 8) -> Peso (money 8)",
                "position 3: Raio (r8 8) -> Alcance (i4 4)",
                "position 4: Preco (fixed 8.2, required) -> Preco (fixed 8.4)",
            }));
  // Position 4 has no line here, since its name and kind are unchanged and only decimals and
  // attributes differ. The kinds are added in brackets only where they differ, so the two swapped
  // string fields go without them.
  EXPECT_EQ(MovedValueLines(differences, "now under"),
            (std::vector<std::string>{
                "position 0: values of Up now under Down",
                "position 1: values of Down now under Up",
                "position 2: values of Peso (r8) now under Peso (money)",
                "position 3: values of Raio (r8) now under Alcance (i4)",
            }));
  const PacketComparison comparison = ComparePackets(old_packet, new_packet);
  // Neither packet has records, so no value can differ. The changed definitions reach the summary
  // only when their list is passed as well.
  EXPECT_EQ(ChangeSummary(comparison, differences), "5 field definitions differ");
  EXPECT_EQ(ChangeSummary(comparison), "no differences");
  EXPECT_TRUE(DefinitionLines({}).empty());

  // The definitions come last among the other parts.
  const Packet one = MakePacket({Field("Id", FieldKind::kInt32)}, {{int64_t{1}}});
  const Packet other = MakePacket({Field("Key", FieldKind::kInt32), Field("B", FieldKind::kInt32)},
                                  {{int64_t{2}, Value()}});
  // Position 0 counts twice, once for its value (1 to 2) and once for its definition (Id to Key).
  // B has no partner, so it is told as an extra position and not as a differing definition.
  EXPECT_EQ(ChangeSummary(ComparePackets(one, other), CompareDefinitions(one, other)),
            "1 value differs in 1 field; 1 position only in NEW; 1 field definition differs");
}

}  // namespace
}  // namespace tambrel::tools
