// `tambrel-packet diff` over files written in a temporary folder: what it
// prints, and exit statuses that never mistake trouble for a difference.

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "packet/PacketCodec.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"
#include "support/SystemReasons.h"
#include "support/TestPackets.h"
#include "tools/PacketTool.h"
#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using packet::Value;
using ::tambrel::testing::MakePacket;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithSubtype;
using ::tambrel::testing::WithWidth;
using testing::ProgramRun;
using testing::RunPacketProgram;
using testing::ToolRun;

// A field as a file declares it: with the SUBTYPE its kind needs.
FieldDef Field(std::string name, FieldKind kind) {
  // The helper below shares its name with the one in `::tambrel::testing`, so that one is called
  // by its full name; an unqualified call here would come back to this function.
  FieldDef field = ::tambrel::testing::Field(std::move(name), kind);
  const std::string_view subtype = packet::KindInfo(kind).subtype;
  // Only one arm of the conditional runs, so `field` is moved from only when a subtype is added;
  // otherwise it is returned as it was built. The view in `subtype` comes from the kind, not from
  // `field`, so moving `field` does not disturb it.
  return subtype.empty() ? field : WithSubtype(std::move(field), subtype);
}

// The base supplies what the tests work with: `dir_` is the folder, `Save` writes a packet there
// and returns its path, and `Tool` runs the command in-process and returns the exit code and both
// outputs as text. The name given to `Save` picks the form: `.cds` is binary and `.xml` is XML.
class PacketDiffTest : public testing::PacketToolTestBase {};

// The second record holds a null string, a null money value and an empty blob. Null and empty are
// different values to the diff, so this passes only if both forms keep them apart when written and
// read back.
TEST_F(PacketDiffTest, EqualPacketsInEitherFormExitZero) {
  const Packet packet =
      MakePacket({Field("Id", FieldKind::kInt32), Field("Nome", FieldKind::kString),
                  Field("Valor", FieldKind::kMoney), Field("Foto", FieldKind::kBlob)},
                 {{int64_t{1}, std::string("Ana"), 12.5, std::string("\x89PNG")},
                  {int64_t{2}, Value(), Value(), std::string()}});
  const std::string binary = Save("a.cds", packet);
  const std::string xml = Save("a.xml", packet);
  const ToolRun run = Tool({"diff", binary, xml});
  EXPECT_EQ(run.exit_code, kExitOk);
  // The counts are printed even when nothing differs, so a quiet result still shows how much was
  // compared. The paths appear exactly as given on the command line.
  EXPECT_EQ(run.out, binary + ": 2 records, 4 fields; " + xml +
                         ": 2 records, 4 fields\n"
                         "no differences\n");
  EXPECT_EQ(run.err, "");
}

// One changed value of each kind, OLD in XML (which holds any character)
// and NEW binary, as a clean of an XML file into a binary template.
TEST_F(PacketDiffTest, AChangedValueOfEachKindExitsOneWithItsLine) {
  // The stamp counts milliseconds: adding 789 to this midnight gives the OLD value printed as
  // `2001-06-21T00:00:00.789`, and the bare stamp prints with `.000`.
  const double day = ::tambrel::testing::Stamp({2001, 6, 21}, 0);
  // Stored numbers become text through the field's definition. A fixed value 1234567 with 6
  // decimals reads `1.234567`. The time 45296789 is 43200000 + 2040000 + 56000 + 789 milliseconds,
  // so `12:34:56.789`. Day 730120 is 2000-01-01. Bytes, graphics and blobs are written in hex, a
  // line feed in a memo as `\x0A`, and null stands without quotes so that it cannot be taken for
  // an empty string.
  const struct {
    // Each side has its own definition, so a row can change the kind or the width together with
    // the value, as i4 to string or string 20 to string 3 do.
    FieldDef old_field;
    Value before;
    FieldDef new_field;
    Value after;
    // Each row gives a value heading, a line naming the sort of change with its count and first
    // example, and the record itself. The sort is inferred from the two values: 1.0 / 3 needs 16
    // digits and its NEW value has 15, so it is called rounding, while 7 to 8 fits no named loss
    // and falls under `other change`.
    std::string lines;  // what follows the counts and precedes the summary
  } cases[] = {
      {Field("N", FieldKind::kInt32), int64_t{7}, Field("N", FieldKind::kInt32), int64_t{8},
       "N (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"7\" -> \"8\"\n"
       "  record 1: \"7\" -> \"8\"\n"},
      {Field("N", FieldKind::kInt32), int64_t{12}, Field("N", FieldKind::kString),
       std::string("13"),
       "position 0: N (i4 4) -> N (string 1)\n"
       "N (position 0, i4 -> string): 1 of 1 value differs\n"
       "  stored as another kind: 1, first at record 1: \"12\" -> \"13\"\n"
       "  record 1: \"12\" -> \"13\"\n"},
      {Field("Ok", FieldKind::kBoolean), true, Field("Ok", FieldKind::kBoolean), false,
       "Ok (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"TRUE\" -> \"FALSE\"\n"
       "  record 1: \"TRUE\" -> \"FALSE\"\n"},
      {Field("Peso", FieldKind::kFloat), 1.0 / 3, Field("Peso", FieldKind::kFloat),
       0.333333333333333,
       "Peso (position 0): 1 of 1 value differs\n"
       "  rounded to 15 digits: 1, first at record 1: \"0.3333333333333333\" -> "
       "\"0.333333333333333\"\n"
       "  record 1: \"0.3333333333333333\" -> \"0.333333333333333\"\n"},
      {Field("Valor", FieldKind::kMoney), 1234567.8912345679, Field("Valor", FieldKind::kMoney),
       1234567.89123457,
       "Valor (position 0): 1 of 1 value differs\n"
       "  rounded to 15 digits: 1, first at record 1: \"1234567.8912345679\" -> "
       "\"1234567.89123457\"\n"
       "  record 1: \"1234567.8912345679\" -> \"1234567.89123457\"\n"},
      {WithDecimals(WithWidth(Field("Taxa", FieldKind::kFixed), 19), 6), int64_t{1'234'567},
       WithDecimals(WithWidth(Field("Taxa", FieldKind::kFixed), 19), 6), int64_t{1'234'600},
       "Taxa (position 0): 1 of 1 value differs\n"
       "  decimals rounded: 1, first at record 1: \"1.234567\" -> \"1.234600\"\n"
       "  record 1: \"1.234567\" -> \"1.234600\"\n"},
      {Field("Dia", FieldKind::kDate), int64_t{730120}, Field("Dia", FieldKind::kDate),
       int64_t{730121},
       "Dia (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"2000-01-01\" -> \"2000-01-02\"\n"
       "  record 1: \"2000-01-01\" -> \"2000-01-02\"\n"},
      {Field("Hora", FieldKind::kTime), int64_t{45'296'789}, Field("Hora", FieldKind::kTime),
       int64_t{45'296'000},
       "Hora (position 0): 1 of 1 value differs\n"
       "  fraction of a second dropped: 1, first at record 1: \"12:34:56.789\" -> "
       "\"12:34:56.000\"\n"
       "  record 1: \"12:34:56.789\" -> \"12:34:56.000\"\n"},
      {Field("Quando", FieldKind::kDateTime), day + 789, Field("Quando", FieldKind::kDateTime), day,
       "Quando (position 0): 1 of 1 value differs\n"
       "  fraction of a second dropped: 1, first at record 1: \"2001-06-21T00:00:00.789\" -> "
       "\"2001-06-21T00:00:00.000\"\n"
       "  record 1: \"2001-06-21T00:00:00.789\" -> \"2001-06-21T00:00:00.000\"\n"},
      {WithWidth(Field("Nome", FieldKind::kString), 20), std::string("Ana Maria"),
       WithWidth(Field("Nome", FieldKind::kString), 3), std::string("Ana"),
       "position 0: Nome (string 20) -> Nome (string 3)\n"
       "Nome (position 0): 1 of 1 value differs\n"
       "  cut to the field's size: 1, first at record 1: \"Ana Maria\" -> \"Ana\"\n"
       "  record 1: \"Ana Maria\" -> \"Ana\"\n"},
      {Field("Nome", FieldKind::kString), std::string("Zürich 日本"),
       Field("Nome", FieldKind::kString), std::string("Zürich ??"),
       "Nome (position 0): 1 of 1 value differs\n"
       "  characters the field's code page cannot hold: 1, first at record 1: \"Zürich 日本\" "
       "-> \"Zürich ??\"\n"
       "  record 1: \"Zürich 日本\" -> \"Zürich ??\"\n"},
      {Field("Nome", FieldKind::kWideString), std::string("ação"),
       Field("Nome", FieldKind::kWideString), std::string("acao"),
       "Nome (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"ação\" -> \"acao\"\n"
       "  record 1: \"ação\" -> \"acao\"\n"},
      {WithWidth(Field("Chave", FieldKind::kBytes), 3), std::string("\x01\x02\x03"),
       WithWidth(Field("Chave", FieldKind::kBytes), 2), std::string("\x01\x02"),
       "position 0: Chave (bytes 3) -> Chave (bytes 2)\n"
       "Chave (position 0): 1 of 1 value differs\n"
       "  cut to the field's size: 1, first at record 1: \"010203\" -> \"0102\"\n"
       "  record 1: \"010203\" -> \"0102\"\n"},
      {Field("Foto", FieldKind::kBlob), Value(), Field("Foto", FieldKind::kBlob), std::string(),
       "Foto (position 0): 1 of 1 value differs\n"
       "  null became empty: 1, first at record 1: null -> \"\"\n"
       "  record 1: null -> \"\"\n"},
      {Field("Nota", FieldKind::kMemo), std::string("linha 1\nlinha 2"),
       Field("Nota", FieldKind::kMemo), std::string("linha 1"),
       "Nota (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"linha 1\\x0Alinha 2\" -> \"linha 1\"\n"
       "  record 1: \"linha 1\\x0Alinha 2\" -> \"linha 1\"\n"},
      {Field("Img", FieldKind::kGraphic), std::string("\x89PNG"), Field("Img", FieldKind::kGraphic),
       std::string("\x89PNH"),
       "Img (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"89504e47\" -> \"89504e48\"\n"
       "  record 1: \"89504e47\" -> \"89504e48\"\n"},
      {Field("Texto", FieldKind::kWideMemo), std::string("日本"),
       Field("Texto", FieldKind::kWideMemo), Value(),
       "Texto (position 0): 1 of 1 value differs\n"
       "  other change: 1, first at record 1: \"日本\" -> null\n"
       "  record 1: \"日本\" -> null\n"},
  };
  // The counter gives each case its own pair of files, such as `old1.xml` and `new1.cds`, so no
  // case can read what an earlier one wrote.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string name = std::to_string(++n);
    // One field and one record on each side keep the expected text fixed: every heading says `1 of
    // 1` and every example is at record 1. A row that needs more of either must also change the
    // counts built into the comparison below.
    const std::string old_file =
        Save("old" + name + ".xml", MakePacket({c.old_field}, {{c.before}}));
    const std::string new_file =
        Save("new" + name + ".cds", MakePacket({c.new_field}, {{c.after}}));
    const ToolRun run = Tool({"diff", old_file, new_file});
    EXPECT_EQ(run.exit_code, kExitDiffers);
    // A field of another kind or size has its definition line first.
    const bool redefined = c.lines.starts_with("position 0: ");
    // The whole output is compared, so an extra or reordered line fails as well. The summary
    // counts values first and definitions after a semicolon, and the second part is there only
    // when a definition changed.
    EXPECT_EQ(run.out, old_file + ": 1 record, 1 field; " + new_file + ": 1 record, 1 field\n" +
                           c.lines + "1 value differs in 1 field" +
                           (redefined ? "; 1 field definition differs" : "") + "\n");
    // Differences are a result and go to standard output; standard error stays empty even though
    // the exit status is not zero.
    EXPECT_EQ(run.err, "");
  }
}

// Only the first 3 differing values of a field are shown; all are counted.
TEST_F(PacketDiffTest, ShowsTheFirstThreeValuesOfAField) {
  std::vector<std::vector<Value>> old_rows, new_rows;
  // Multiplying by 10 makes every pair differ, since no value from 1 to 5 equals ten times itself.
  // Five rows are enough to go past the limit of three; with three or fewer the test would prove
  // nothing about it.
  for (int64_t i = 1; i <= 5; ++i) {
    old_rows.push_back({i});
    new_rows.push_back({i * 10});
  }
  const std::string old_file =
      Save("old.cds", MakePacket({Field("N", FieldKind::kInt32)}, old_rows));
  const std::string new_file =
      Save("new.cds", MakePacket({Field("N", FieldKind::kInt32)}, new_rows));
  const ToolRun run = Tool({"diff", old_file, new_file});
  EXPECT_EQ(run.exit_code, kExitDiffers);
  // The heading, the line for the sort of change and the summary all say 5, while only records 1
  // to 3 are listed. The limit therefore applies to the listing alone and must not stop the
  // counting.
  EXPECT_EQ(run.out, old_file + ": 5 records, 1 field; " + new_file +
                         ": 5 records, 1 field\n"
                         "N (position 0): 5 of 5 values differ\n"
                         "  other change: 5, first at record 1: \"1\" -> \"10\"\n"
                         "  record 1: \"1\" -> \"10\"\n"
                         "  record 2: \"2\" -> \"20\"\n"
                         "  record 3: \"3\" -> \"30\"\n"
                         "5 values differ in 1 field\n");
}

TEST_F(PacketDiffTest, ExtraOrMissingRecordsAndPositionsExitOne) {
  // One definition serves all three files, so the shared column never adds a definition line and
  // the only difference is the extra record or position.
  const FieldDef id = Field("Id", FieldKind::kInt32);
  const std::string two = Save("two.cds", MakePacket({id}, {{int64_t{1}}, {int64_t{2}}}));
  const std::string three =
      Save("three.cds", MakePacket({id}, {{int64_t{1}}, {int64_t{2}}, {int64_t{3}}}));
  // The added column is null in both records, which shows that a position found on one side is
  // reported for being there, not for the values it holds.
  const std::string wider =
      Save("wider.xml", MakePacket({id, Field("Nome", FieldKind::kString)},
                                   {{int64_t{1}, Value()}, {int64_t{2}, Value()}}));
  // The same two files are compared in both orders, so the wording has to follow the argument
  // order: the extra record is `only in NEW` when the longer file comes second and `only in OLD`
  // when it comes first.
  const struct {
    std::string old_file, new_file;
    std::string lines;
  } cases[] = {
      {two, three, "record 3 only in NEW\n1 record only in NEW\n"},
      {three, two, "record 3 only in OLD\n1 record only in OLD\n"},
      {two, wider, "position 1 only in NEW: Nome\n1 position only in NEW\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool({"diff", c.old_file, c.new_file});
    EXPECT_EQ(run.exit_code, kExitDiffers) << c.lines;
    EXPECT_TRUE(run.out.ends_with(c.lines)) << run.out;
    // `find` plus one is the length of the counts line with its newline, so the sum equals the
    // whole size only when `c.lines` follows it directly. For the first case `c.lines` is 42
    // characters, two lines of 21, and any value or definition line in between would make the
    // output longer. `ends_with` alone would let such a line through.
    EXPECT_EQ(run.out.find('\n') + 1 + c.lines.size(), run.out.size()) << run.out;
  }
}

// Trouble exits 2, never 1: a script must not take it for a difference.
TEST_F(PacketDiffTest, AFileThatCannotBeReadExitsTwo) {
  const std::string good =
      Save("good.cds", MakePacket({Field("Id", FieldKind::kInt32)}, {{int64_t{1}}}));
  const std::string missing = dir_.Join("missing.cds");
  // The name ends like a binary packet but the content is plain delimited text, so the refusal has
  // to come from the bytes and not from the extension.
  testing::WriteBytes(dir_.Join("text.cds"), "Id;Name\n1;x\n");
  const std::string text = dir_.Join("text.cds");
  // A folder exists and can be found by path, yet cannot be read as a file, which makes it a
  // different failure from a missing one.
  std::filesystem::create_directory(dir_.Join("folder.cds"));
  const std::string folder = dir_.Join("folder.cds");

  // The missing and the text file are tried on each side, because a good OLD file must not hide
  // trouble with NEW, nor the other way round. The reason for the folder stops after its path, so
  // the text that follows is left open.
  const struct {
    std::string old_file, new_file;
    std::string reason;  // how the one line starts
  } cases[] = {
      {missing, good, missing + ": " + ::tambrel::testing::MissingFileReason()},
      {good, missing, missing + ": " + ::tambrel::testing::MissingFileReason()},
      {text, good, text + ": not a data packet"},
      {good, text, text + ": not a data packet"},
      {good, folder, folder + ": "},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool({"diff", c.old_file, c.new_file});
    EXPECT_EQ(run.exit_code, kExitTrouble) << c.reason;
    // Nothing may reach standard output, not even the counts of the file that was read well, so
    // both files have to be loaded before printing starts.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + c.reason)) << run.err;
    // The first newline must also be the last character, which means exactly one line. On an empty
    // text both sides would be `npos` and the check would pass, so it relies on the prefix check
    // above to rule that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

TEST_F(PacketDiffTest, WrongCommandLinesExitTwo) {
  // The cases are too few operands, too many, and a command in the wrong case: `DIFF` is not
  // accepted for `diff`. The operands name no files that were written, so the usage line has to
  // come from the arguments alone.
  const std::vector<std::vector<std::string>> cases = {
      {"diff"}, {"diff", "a"}, {"diff", "a", "b", "c"}, {"DIFF", "a", "b"}};
  for (const auto& args : cases) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.exit_code, kExitTrouble) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: ")) << run.err;
    // The usage line must be the very end of the message; the text between the program's name and
    // the usage line is free to change.
    EXPECT_TRUE(run.err.ends_with(kUsageLine)) << run.err;
  }
}

TEST_F(PacketDiffTest, AnOutputThatCannotBeWrittenExitsTwo) {
  const std::string file =
      Save("a.cds", MakePacket({Field("Id", FieldKind::kInt32)}, {{int64_t{1}}}));
  // `Tool` hands back finished text and takes no stream, so this test calls `RunPacketTool` itself
  // with streams it can spoil.
  std::ostringstream out, err;
  // With the bad bit set beforehand every insertion fails, as on a full disk or a closed pipe. The
  // stream does not throw, so the tool has to look at its state to notice.
  out.setstate(std::ios::badbit);
  // A file compared with itself has no differences, so exit status 0 would be the answer if the
  // failed output went unnoticed.
  const std::vector<std::string> args = {"diff", file, file};
  EXPECT_EQ(RunPacketTool(fs_, args, out, err), kExitTrouble);
  EXPECT_EQ(err.str(), "tambrel-packet: cannot write the output\n");
}

// The built program's exit statuses, as a script sees them.
TEST_F(PacketDiffTest, TheProgramExitsZeroOneOrTwo) {
  // The other tests compare with the named constants and would still pass if their numbers
  // changed. This one writes 0, 1 and 2 out, because those numbers are what scripts depend on.
  const FieldDef id = Field("Id", FieldKind::kInt32);
  const std::string one = Save("one.cds", MakePacket({id}, {{int64_t{1}}}));
  const std::string same = Save("same.xml", MakePacket({id}, {{int64_t{1}}}));
  const std::string other = Save("other.cds", MakePacket({id}, {{int64_t{2}}}));

  // `one.cds` and `same.xml` hold the same value in different forms, so the zero also covers
  // reading both forms in the built program.
  const ProgramRun equal = RunPacketProgram(dir_, {"diff", one, same});
  EXPECT_EQ(equal.exit_code, 0) << equal.err;
  EXPECT_TRUE(equal.out.ends_with("\nno differences\n")) << equal.out;

  const ProgramRun differ = RunPacketProgram(dir_, {"diff", one, other});
  EXPECT_EQ(differ.exit_code, 1) << differ.err;
  // The newline at the front of the searched text makes the heading start its own line instead of
  // matching inside another one.
  EXPECT_NE(differ.out.find("\nId (position 0): 1 of 1 value differs\n"), std::string::npos)
      << differ.out;
  EXPECT_EQ(differ.err, "");

  const ProgramRun trouble = RunPacketProgram(dir_, {"diff", one, dir_.Join("missing.cds")});
  EXPECT_EQ(trouble.exit_code, 2);
  EXPECT_EQ(trouble.out, "");
  EXPECT_TRUE(trouble.err.starts_with("tambrel-packet: " + dir_.Join("missing.cds") + ": "))
      << trouble.err;
}

// The attributes are replaced, not added to: a flag already set on the field is lost unless it is
// passed again. The field is taken by value, so the caller's copy stays as it was.
FieldDef WithAttributes(FieldDef field, uint16_t attributes) {
  field.attributes = attributes;
  return field;
}

// Values compare by position, so two packets of equal values may still hold
// them under other fields: each differing definition has its line, and the
// packets differ.
TEST_F(PacketDiffTest, DefinitionsThatDifferAreToldAndExitOneWhateverTheValues) {
  const FieldDef up = WithWidth(Field("TextureUp", FieldKind::kString), 255);
  const FieldDef down = WithWidth(Field("TextureDown", FieldKind::kString), 255);
  // The two price fields differ in two ways at once, 2 decimals against 4 and the required
  // attribute against none, yet they must give a single line: `fixed 8.2, required` against `fixed
  // 8.4`.
  const FieldDef price = WithAttributes(
      WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 8), 2), packet::kAttrRequired);
  const FieldDef plain_price = WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 8), 4);
  // Positions are paired by index and never matched by name. Swapping `TextureUp` and
  // `TextureDown` therefore gives two changed definitions, one at position 1 and one at position
  // 2, and not a report of moved fields. The unchanged field at position 0 gets no line.
  const struct {
    const char* what;
    std::vector<FieldDef> old_fields, new_fields;
    std::string lines;  // what follows the counts and precedes the summary
    std::string summary;
  } cases[] = {
      {"two names swapped",
       {Field("Name", FieldKind::kString), up, down},
       {Field("Name", FieldKind::kString), down, up},
       "position 1: TextureUp (string 255) -> TextureDown (string 255)\n"
       "position 2: TextureDown (string 255) -> TextureUp (string 255)\n",
       "2 field definitions differ"},
      {"every name other",
       {Field("a", FieldKind::kInt32), Field("b", FieldKind::kInt32)},
       {Field("x", FieldKind::kInt32), Field("y", FieldKind::kInt32)},
       "position 0: a (i4 4) -> x (i4 4)\n"
       "position 1: b (i4 4) -> y (i4 4)\n",
       "2 field definitions differ"},
      {"i4 against r8",
       {Field("Peso", FieldKind::kInt32)},
       {Field("Peso", FieldKind::kFloat)},
       "position 0: Peso (i4 4) -> Peso (r8 8)\n",
       "1 field definition differs"},
      {"decimals and an attribute",
       {Field("Id", FieldKind::kInt32), price},
       {Field("Id", FieldKind::kInt32), plain_price},
       "position 1: Preco (fixed 8.2, required) -> Preco (fixed 8.4)\n",
       "1 field definition differs"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Null everywhere: equal whatever the kinds.
    const std::vector<Value> nulls(c.old_fields.size());
    const std::string name = std::to_string(++n);
    // OLD is binary and NEW is XML, so the listed definitions must be the only ones that differ
    // even though each form declares its fields in its own way.
    const std::string old_file =
        Save("old" + name + ".cds", MakePacket(c.old_fields, {nulls, nulls}));
    const std::string new_file =
        Save("new" + name + ".xml", MakePacket(c.new_fields, {nulls, nulls}));
    const std::string fields =
        std::to_string(c.old_fields.size()) + (c.old_fields.size() == 1 ? " field" : " fields");
    const ToolRun run = Tool({"diff", old_file, new_file});
    EXPECT_EQ(run.exit_code, kExitDiffers);
    // There is no `values differ` part here: with equal values the summary starts directly with
    // the definitions, and exit status 1 comes from them alone.
    EXPECT_EQ(run.out, old_file + ": 2 records, " + fields + "; " + new_file + ": 2 records, " +
                           fields + "\n" + c.lines + c.summary + "\n");
    EXPECT_EQ(run.err, "");
  }
}

// A definition read from either form compares equal to itself: what the
// binary form frames and the XML form declares must not pass for a change.
TEST_F(PacketDiffTest, TheSameDefinitionsInEitherFormAreEqual) {
  // The fields vary in width, decimals, attributes and kind, including kinds without a declared
  // width. The packet has no records, so anything reported can only come from a definition.
  const Packet packet =
      MakePacket({WithAttributes(Field("Id", FieldKind::kInt32), packet::kAttrRequired),
                  WithWidth(Field("Nome", FieldKind::kString), 40),
                  WithWidth(Field("Titulo", FieldKind::kWideString), 100),
                  WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 19), 2),
                  WithAttributes(Field("Valor", FieldKind::kMoney), packet::kAttrReadOnly),
                  Field("Quando", FieldKind::kDateTime),
                  WithWidth(Field("Hash", FieldKind::kBytes), 16), Field("Notas", FieldKind::kMemo),
                  Field("Ok", FieldKind::kBoolean), Field("Codigo", FieldKind::kInt16)},
                 {});
  const std::string binary = Save("defs.cds", packet);
  const std::string xml = Save("defs.xml", packet);
  const ToolRun run = Tool({"diff", binary, xml});
  EXPECT_EQ(run.exit_code, kExitOk) << run.out;
  EXPECT_TRUE(run.out.ends_with("\nno differences\n")) << run.out;
}


// --- Values bit for bit: lone surrogates of wide text and NaN payloads ------

// A float and a wide text of each exact value the binary form holds and a
// text may not: signalling and payload-carrying NaNs, unpaired surrogates
// at the start, middle and end.
Packet ExactValuesPacket() {
  // The cast copies the 64 bits unchanged. Ordinary ways of making a NaN give no control over the
  // payload, and the tests below look for these exact bits.
  const auto nan = [](uint64_t bits) { return std::bit_cast<double>(bits); };
  // Surrogates are held in the three-byte pattern of UTF-8: ED A0 80 is U+D800, ED BF BF is U+DFFF
  // and ED B0 80 is U+DC00. The literal before `ab` is split because a hex escape takes in every
  // hex digit that follows, and `a` and `b` are hex digits. The last memo has U+DC00 before
  // U+D800, the wrong order for a pair, so both stay unpaired.
  return MakePacket(
      {Field("Peso", FieldKind::kFloat), WithWidth(Field("Nome", FieldKind::kWideString), 20),
       Field("Nota", FieldKind::kWideMemo)},
      {{nan(0x7FF0'0000'0000'0001),
        std::string("\xED\xA0\x80"
                    "ab"),
        std::string("x\xED\xBF\xBF"
                    "y")},
       {nan(0xFFF8'0000'0000'0123), std::string("ab\xED\xB0\x80"),
        std::string("\xED\xB0\x80\xED\xA0\x80")}});
}

TEST_F(PacketDiffTest, ConvertBinaryToBinaryKeepsEveryBit) {
  const std::string from = Save("exact.cds", ExactValuesPacket());
  const std::string to = dir_.Join("copy.cds");
  const ToolRun run = Tool({"convert", from, to});
  // A failed conversion ends the test here, since the checks below read the file it should have
  // written.
  ASSERT_EQ(run.exit_code, kExitOk) << run.err;
  const std::string bytes = ::tambrel::testing::ReadBytes(from);
  // Equality of the two files alone could hide a loss made while saving the first one, so the
  // searches that follow look for the raw values in the source bytes too.
  EXPECT_EQ(::tambrel::testing::ReadBytes(to), bytes);
  // The bytes are the values' own: the units and the doubles as stored.
  EXPECT_NE(bytes.find("\x00\xD8" "a\x00" "b\x00", 0, 6), std::string::npos);
  // Doubles are stored with the low byte first, so 0x7FF0000000000001 starts with 01 and ends with
  // F0 7F. The explicit length is needed because the pattern contains zero bytes, at which a C
  // string would end.
  EXPECT_NE(bytes.find("\x01\x00\x00\x00\x00\x00\xF0\x7F", 0, 8), std::string::npos);
  EXPECT_NE(bytes.find("\x23\x01\x00\x00\x00\x00\xF8\xFF", 0, 8), std::string::npos);
  const ToolRun diff = Tool({"diff", from, to});
  EXPECT_EQ(diff.exit_code, kExitOk) << diff.out;
}

// XML has no character for an unpaired surrogate: the conversion is refused,
// naming where the value is, and no file is left behind.
TEST_F(PacketDiffTest, ConvertIntoXmlRefusesALoneSurrogateWritingNothing) {
  // Only the `Peso` values are changed; the wide texts keep their surrogates. `Edit` counts
  // records from 0, while the message counts from 1, so the record edited as 0 is the one reported
  // as `record 1`.
  Packet packet = ExactValuesPacket();
  // Without the NaNs, which XML cannot carry either, the surrogate is what
  // is refused.
  packet.records.Edit(0, [](packet::StoredRecord& record) { record.values[0] = 1.5; });
  packet.records.Edit(1, [](packet::StoredRecord& record) { record.values[0] = Value(); });
  const std::string from = Save("lone.cds", packet);
  const std::string to = dir_.Join("lone.xml");
  const ToolRun run = Tool({"convert", from, to});
  EXPECT_NE(run.exit_code, kExitOk);
  // Both records hold unpaired surrogates, and the message names the first one met: record 1,
  // field `Nome`, whose text begins with U+D800 and so fails at character 1.
  EXPECT_NE(run.err.find("record 1: field 'Nome' holds an unpaired surrogate (character 1), "
                         "which XML cannot carry"),
            std::string::npos)
      << run.err;
  // The target did not exist before the run, so finding it afterwards would mean that a partial
  // file had been left.
  EXPECT_FALSE(std::filesystem::exists(to));
}

// A NaN that lost its payload and a surrogate replaced by U+FFFD are
// differences with a name, where the texts alone once made them "no
// differences" (exit 0).
TEST_F(PacketDiffTest, ALostNaNPayloadAndAReplacedSurrogateDifferAndExitOne) {
  const std::string old_file = Save("old-exact.cds", ExactValuesPacket());
  // The second record keeps its NaN bits, so `Peso` differs in 1 of 2 values while both text
  // fields differ in 2 of 2. Its memo held two surrogates and gets two U+FFFD, one for each.
  const Packet replaced = MakePacket(
      ExactValuesPacket().fields,
      {{std::numeric_limits<double>::quiet_NaN(), std::string("\uFFFD" "ab"),
        std::string("x\uFFFDy")},
       {std::bit_cast<double>(uint64_t{0xFFF8'0000'0000'0123}), std::string("ab\uFFFD"),
        std::string("\uFFFD\uFFFD")}});
  const std::string new_file = Save("new-exact.cds", replaced);
  const ToolRun run = Tool({"diff", old_file, new_file});
  EXPECT_EQ(run.exit_code, kExitDiffers);
  EXPECT_EQ(run.out, old_file + ": 2 records, 3 fields; " + new_file +
                         ": 2 records, 3 fields\n"
                         "Peso (position 0): 1 of 2 values differs\n"
                         "  NaN payload lost: 1, first at record 1: "
                         "\"nan (bits 7ff0000000000001)\" -> \"nan\"\n"
                         "  record 1: \"nan (bits 7ff0000000000001)\" -> \"nan\"\n"
                         "Nome (position 1): 2 of 2 values differ\n"
                         "  not valid UTF-16, replaced: 2, first at record 1: "
                         "\"\\uD800ab\" -> \"\uFFFD" "ab\"\n"
                         "  record 1: \"\\uD800ab\" -> \"\uFFFD" "ab\"\n"
                         "  record 2: \"ab\\uDC00\" -> \"ab\uFFFD\"\n"
                         "Nota (position 2): 2 of 2 values differ\n"
                         "  not valid UTF-16, replaced: 2, first at record 1: "
                         "\"x\\uDFFFy\" -> \"x\uFFFDy\"\n"
                         "  record 1: \"x\\uDFFFy\" -> \"x\uFFFDy\"\n"
                         "  record 2: \"\\uDC00\\uD800\" -> \"\uFFFD\uFFFD\"\n"
                         "5 values differ in 3 fields\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tambrel::tools
