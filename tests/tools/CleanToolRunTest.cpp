// tambrel-clean's dry run, report, JSON output and automatic format, run in
// process on files in a temporary folder.

#include "tools/CleanTool.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cleaning/FormatCatalogue.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "review/FormatIdentification.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketFolderTest.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TestPackets.h"
#include "support/TreeFiles.h"
#include "support/VariedRecords.h"
#include "tools/DryRunChecks.h"

namespace tambrel::tools {
namespace {

using review::FormatShortName;

using nlohmann::json;
using packet::FieldKind;
using packet::Packet;
using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;
using ::tambrel::testing::WriteBytes;
using testing::FolderBytes;

// The command line takes this format by its index or by the name "Skybox"; the tests use both
// spellings for the same template.
constexpr int kSkybox = 5;

// What one run gave back. The two streams are kept apart so that a test can require one of them to
// be empty while it reads the other.
struct CleanRunOutput {
  int exit_code;
  std::string out, err;
  // Splits the standard output without the line ends. The newline after the last line adds no
  // empty entry, so lines.back() is the last line printed and size() counts the lines; empty
  // output gives an empty list.
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Calls RunCleanTool inside the test process instead of starting the built program. That lets a
// test hand in another file system or claim a terminal, but the current directory is then shared
// with the test itself.
class CleanToolRunTest : public ::tambrel::testing::PacketFolderTest {
 protected:
  // The streams are plain string buffers, so whether the tool believes it writes to a terminal
  // depends on `terminal` alone.
  CleanRunOutput Clean(FileSystem& fs, std::vector<std::string> args, bool terminal = false) {
    std::ostringstream out, err;
    const int code = RunCleanTool(fs, args, out, err, terminal);
    return {code, out.str(), err.str()};
  }
  CleanRunOutput Clean(std::vector<std::string> args, bool terminal = false) {
    return Clean(fs_, std::move(args), terminal);
  }
  // Saves a packet with the fields of the shipped template of `format`, filled with varied
  // records, and returns its path. The default of 40 records is written out in the expected texts
  // ("of 40 values differ", "nothing changed in 40 records"), so changing it means changing those
  // too. A failed save is recorded as a test failure, but the path is still returned.
  std::string Varied(int format, const std::string& name, size_t records = 40) {
    const std::string file = dir_.Join(name);
    EXPECT_OK(packet::SavePacketFile(fs_, file,
                                     ::tambrel::testing::VariedPacket(Shipped(format), records, 4)));
    return file;
  }
};

TEST_F(CleanToolRunTest, DryRunPrintsPairingChangesAndOutcomeAndTouchesNothing) {
  const std::string file = Varied(kSkybox, "ceu.kxd");
  // The whole folder is compared, not just the file, so a backup or any other file left beside it
  // would show as well.
  const auto before = FolderBytes(dir_);
  const CleanRunOutput run = Clean({"--dry-run", "--format", "Skybox", file});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FolderBytes(dir_), before);

  const std::vector<std::string> lines = run.OutLines();
  const size_t positions = packet::FieldPositions(Shipped(kSkybox)).size();
  ASSERT_GT(lines.size(), positions + 3);
  EXPECT_EQ(lines[0], file + ": dry run with format 5 (Skybox); nothing is written");
  EXPECT_EQ(lines[1], "  fields, file -> template:");
  for (size_t i = 0; i < positions; ++i) {
    // Positions are printed from 0. The file was made from the template itself, so no pair may be
    // marked as differing.
    EXPECT_TRUE(lines[2 + i].starts_with("    " + std::to_string(i) + "  ")) << lines[2 + i];
    EXPECT_EQ(lines[2 + i].find("differs"), std::string::npos) << lines[2 + i];
  }
  EXPECT_EQ(lines.back(), "  outcome: 40 records would be cleaned");
  // Varied records hold floats of 17 digits.
  EXPECT_EQ(lines[2 + positions], "  changes:");
  EXPECT_NE(run.out.find("    RotationSpeed (position 7): "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("      rounded to 15 digits: "), std::string::npos);
}

TEST_F(CleanToolRunTest, AFailingDryRunSaysWhatTheCleanThenPrints) {
  const std::string file = Varied(0, "fase.kxm", 3);
  const CleanRunOutput dry = Clean({"--dry-run", "--format", "Language", file});
  EXPECT_EQ(dry.exit_code, 1);
  // The same file serves both runs: the dry run has to come first and leave it alone for the two
  // messages to be comparable.
  const CleanRunOutput real = Clean({"--format", "Language", file});
  EXPECT_EQ(real.exit_code, 1);
  // "FILE: MESSAGE (copying the records, at record 1, field 5 'A' -> 'B': REASON)",
  // the very words the dry run foretold.
  ASSERT_TRUE(real.err.starts_with(file + ": ")) << real.err;
  // Cuts "FILE: " from the front and the newline from the end. For a path of 10 characters and an
  // error text of 50, it takes 37 characters from offset 12 and stops just before the newline at
  // offset 49.
  const std::string said = real.err.substr(file.size() + 2, real.err.size() - file.size() - 3);
  EXPECT_NE(said.find("(copying the records, at record 1, field 5 'Gravidade' -> 'Updated': "),
            std::string::npos)
      << said;
  EXPECT_NE(dry.out.find("  outcome: the clean would fail: " + said + "\n"), std::string::npos)
      << dry.out << "\n" << said;
}

TEST_F(CleanToolRunTest, PairingMarksMissingAndExtraPositions) {
  // A file with one field more than the template, and a template with
  // more fields than a file.
  Packet wide = Shipped(kSkybox);
  // Appended last, so its printed position equals the number of positions in the template: with
  // positions 0 to N - 1 there, the extra one is N, which is `last` below.
  wide.fields.push_back(::tambrel::testing::Field("Extra", FieldKind::kInt32));
  const std::string too_wide = dir_.Join("wide.kxd");
  ASSERT_OK(packet::SavePacketFile(fs_, too_wide, wide));
  Packet narrow = Shipped(kSkybox);
  // Drops the template's last field, FogColor, so the file ends one position early and the
  // template's position `last` - 1 has no partner in it.
  narrow.fields.pop_back();
  const std::string too_narrow = dir_.Join("narrow.kxd");
  ASSERT_OK(packet::SavePacketFile(fs_, too_narrow, narrow));

  const CleanRunOutput wide_run = Clean({"--dry-run", "--format", "5", too_wide});
  const size_t last = packet::FieldPositions(Shipped(kSkybox)).size();
  EXPECT_NE(wide_run.out.find("    " + std::to_string(last) +
                              "  Extra (i4 4) -> none: the clean fails here\n"),
            std::string::npos)
      << wide_run.out;
  // Without records, nothing reaches the missing position: it cleans.
  EXPECT_EQ(wide_run.exit_code, 0);
  const CleanRunOutput narrow_run = Clean({"--dry-run", "--format", "5", too_narrow});
  EXPECT_NE(narrow_run.out.find("    " + std::to_string(last - 1) + "  none -> "),
            std::string::npos);
  EXPECT_NE(narrow_run.out.find(": only in the template, a new record's value\n"),
            std::string::npos);
  // NEW is the side of the template here, so a field that the file lacks is listed as present only
  // there.
  EXPECT_NE(narrow_run.out.find("  changes:\n    position " + std::to_string(last - 1) +
                                " only in NEW: FogColor\n"),
            std::string::npos)
      << narrow_run.out;
}

TEST_F(CleanToolRunTest, ReportTellsWhatChangedOrThatNothingDid) {
  const std::string file = Varied(kSkybox, "ceu.kxd");
  const CleanRunOutput first = Clean({"--report", "--format", "Skybox", file});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::vector<std::string> lines = first.OutLines();
  // The success line, the heading and at least one change under it.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], file + ": Limpeza concluida!");
  EXPECT_EQ(lines[1], "  changes:");

  // What a clean wrote survives the next clean unchanged.
  const std::string again = dir_.Join("again.kxd");
  // The first clean left its backup beside the old name. Under a new name the second clean starts
  // with no backup of its own in the way.
  std::filesystem::rename(::tambrel::testing::PathOf(file), ::tambrel::testing::PathOf(again));
  const CleanRunOutput second = Clean({"--report", "--format", "Skybox", again});
  EXPECT_EQ(second.exit_code, 0);
  // Comparing the whole output also proves that no "changes:" heading is printed when nothing
  // differs.
  EXPECT_EQ(second.out, again + ": Limpeza concluida!\n  nothing changed in 40 records\n");
}

TEST_F(CleanToolRunTest, JsonCarriesTheFiguresOfTheTextOutput) {
  const std::string file = Varied(kSkybox, "ceu.kxd");
  const std::string bad = Varied(0, "fase.kxm", 3);
  // Both runs are dry, so the text and the JSON describe the same untouched file and their figures
  // can be compared one by one.
  const CleanRunOutput text = Clean({"--dry-run", "--format", "5", file});
  const CleanRunOutput dry = Clean({"--dry-run", "--json", "--format", "5", file});
  ASSERT_EQ(dry.exit_code, 0);
  EXPECT_EQ(dry.err, "");
  ASSERT_EQ(dry.OutLines().size(), 1u);
  // The parser throws on anything after the first value, so this also checks that the line holds a
  // single JSON object and no stray text.
  const json object = json::parse(dry.out);
  EXPECT_EQ(object["file"], file);
  EXPECT_EQ(object["format"]["index"], kSkybox);
  EXPECT_EQ(object["format"]["name"], "Skybox");
  EXPECT_EQ(object["dry_run"], true);
  // A dry run reports the outcome and message that the clean would have; only "dry_run" tells a
  // script that nothing was written.
  EXPECT_EQ(object["outcome"], "cleaned");
  EXPECT_EQ(object["message"], "Limpeza concluida!");
  EXPECT_EQ(object["records"], 40);
  EXPECT_TRUE(object["failure"].is_null());
  EXPECT_EQ(object["pairing"].size(), packet::FieldPositions(Shipped(kSkybox)).size());
  // Every field and cause count of the text is in the JSON, and no other.
  size_t fields_seen = 0;
  for (const json& field : object["changes"]["fields"]) {
    ++fields_seen;
    const std::string name = field["old_name"];
    // Rebuilds the line of the text output from the JSON figures and looks for it there, so a
    // differing name, position or count fails the search.
    const std::string line = "    " + name + " (position " + std::to_string(int(field["position"])) +
                             "): " + std::to_string(size_t(field["changed"])) + " of 40 values differ\n";
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
    for (const json& cause : field["causes"]) {
      const std::string label = cause["label"];
      EXPECT_NE(text.out.find("      " + label + ": " + std::to_string(size_t(cause["count"])) +
                              ", first at record " +
                              std::to_string(size_t(cause["first"]["record"]))),
                std::string::npos)
          << label;
    }
  }
  EXPECT_GT(fields_seen, 0u);
  size_t field_lines = 0;
  // Adds one for each line with that ending. The loop above found each JSON field in the text;
  // equal counts then rule out a field that only the text has.
  for (const std::string& line : text.OutLines()) field_lines += line.ends_with(" values differ");
  EXPECT_EQ(fields_seen, field_lines);

  // Two files, two lines; the failure is where the text says.
  const CleanRunOutput both = Clean({"--json", "--dry-run", "--format", "Language", bad, file});
  EXPECT_EQ(both.exit_code, 1);
  ASSERT_EQ(both.OutLines().size(), 2u);
  const json failed = json::parse(both.OutLines()[0]);
  EXPECT_EQ(failed["outcome"], "failed");
  EXPECT_EQ(failed["step"], "copying the records");
  EXPECT_EQ(failed["failure"]["stage"], "copying");
  EXPECT_EQ(failed["failure"]["record"], 1);
  EXPECT_EQ(failed["failure"]["position"], 5);
  EXPECT_EQ(failed["failure"]["field"], "Gravidade");
  EXPECT_TRUE(failed["changes"].is_null());
  EXPECT_EQ(json::parse(both.OutLines()[1])["outcome"], "failed");  // Skybox as a language table

  // The real clean's JSON: the same failure, and the changes after a clean.
  const CleanRunOutput real_bad = Clean({"--json", "--format", "Language", bad});
  const json real_failed = json::parse(real_bad.out);
  EXPECT_EQ(real_failed["message"], failed["message"]);
  EXPECT_EQ(real_failed["reason"], failed["reason"]);
  EXPECT_EQ(real_failed["step"], failed["step"]);
  EXPECT_EQ(real_failed["failure"], failed["failure"]);
  EXPECT_EQ(real_failed["failure"]["field"], "Gravidade");
  // This clean rewrites the file, so it comes after the runs that need the original. Its changes
  // are compared with those the dry run gave earlier.
  const CleanRunOutput real = Clean({"--json", "--format", "5", file});
  const json cleaned = json::parse(real.out);
  EXPECT_EQ(cleaned["outcome"], "cleaned");
  EXPECT_EQ(cleaned["dry_run"], false);
  EXPECT_EQ(cleaned["changes"], object["changes"]);
}

// Two names swapped in a Skybox file: the clean moves each value under the
// other name, and the JSON of the dry run and of the clean says so, even
// though no value changes.
TEST_F(CleanToolRunTest, JsonNamesThePositionsWhoseValuesLandUnderAnotherName) {
  // FieldPositions gives indexes into `fields`, while the reports number the positions themselves
  // from 0. That is why the names are reached through `positions`, but "position" is expected to
  // be 1.
  Packet swapped = Shipped(kSkybox);
  const std::vector<size_t> positions = packet::FieldPositions(swapped);
  ASSERT_GE(positions.size(), 3u);
  // Only the names trade places; kind and everything else stay put, so "name" is the one
  // difference that may be reported.
  std::swap(swapped.fields[positions[1]].name, swapped.fields[positions[2]].name);
  const std::string file = dir_.Join("trocado.kxd");
  ASSERT_OK(packet::SavePacketFile(fs_, file, ::tambrel::testing::VariedPacket(swapped, 5, 4)));
  // Read after the swap, so these are the file's names. If the template has A, B, C, the file has
  // A, C, B: `first` is C and `second` is B, and position 1 goes from old name C to new name B.
  const std::string first = swapped.fields[positions[1]].name;
  const std::string second = swapped.fields[positions[2]].name;

  // The dry run must come first, since the real clean gives the file the template's names and the
  // swap is gone afterwards.
  const json dry = json::parse(Clean({"--json", "--dry-run", "--format", "Skybox", file}).out);
  const json real = json::parse(Clean({"--json", "--format", "Skybox", file}).out);
  for (const json* object : {&dry, &real}) {
    SCOPED_TRACE((*object)["dry_run"]);
    ASSERT_EQ((*object)["outcome"], "cleaned");
    const json& definitions = (*object)["changes"]["definitions"];
    ASSERT_EQ(definitions.size(), 2u) << definitions;
    EXPECT_EQ(definitions[0]["position"], 1);
    EXPECT_EQ(definitions[0]["old"]["name"], first);
    EXPECT_EQ(definitions[0]["new"]["name"], second);
    EXPECT_EQ(definitions[0]["differs"], json::array({"name"}));
    EXPECT_EQ(definitions[0]["moves_values"], true);
    EXPECT_EQ(definitions[1]["old"]["name"], second);
    EXPECT_EQ(definitions[1]["new"]["name"], first);
  }
  EXPECT_EQ(dry["changes"], real["changes"]);
}

// A name that is not UTF-8 reads with U+FFFD in "file"; "file_hex" holds
// its exact bytes, which find the file again. UTF-8 names have it null.
TEST_F(CleanToolRunTest, JsonGivesTheExactBytesOfANameThatIsNotUtf8) {
  // The byte E9 would open a longer UTF-8 sequence, but a dot follows it, so the name is not valid
  // UTF-8. No file is saved under this name: the output for a missing file has to carry it too.
  const std::string file = dir_.Join("caf\xE9.kxd");
  const auto hex = [](const std::string& bytes) {
    std::string out;
    // Taken as unsigned, because a byte such as E9 can be negative as a plain char and would then
    // give a negative index. E9 becomes "e9".
    for (const unsigned char byte : bytes) {
      out += "0123456789abcdef"[byte >> 4];
      out += "0123456789abcdef"[byte & 0x0F];
    }
    return out;
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "--format", "5", file},
        std::vector<std::string>{"--json", "--dry-run", "--format", "auto", file},
        std::vector<std::string>{"--json", "--recover", file}}) {
    SCOPED_TRACE(args[1]);
    const json object = json::parse(Clean(args).out);
    // One replacement character stands for the one bad byte; EF BF BD is U+FFFD in UTF-8.
    EXPECT_TRUE(std::string(object["file"]).ends_with("caf\xEF\xBF\xBD.kxd")) << object;
    EXPECT_EQ(object["file_hex"], hex(file));
  }
  const json plain = json::parse(Clean({"--json", "--format", "5", dir_.Join("cafe.kxd")}).out);
  EXPECT_TRUE(plain["file_hex"].is_null());
}

TEST_F(CleanToolRunTest, FormatAutoCleansWithTheOneExactMatchAndRefusesOtherwise) {
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    SCOPED_TRACE(format);
    // The index in front keeps the names apart, and the template's own file name at the end keeps
    // its extension.
    const std::string file =
        Varied(format, std::to_string(format) + "-" +
                           std::string(cleaning::FindFormat(format)->template_file), 5);
    const CleanRunOutput run = Clean({"--json", "--dry-run", "--format", "auto", file});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const json object = json::parse(run.out);
    // Automatic choice needs a single match, so this loop also fails if two shipped templates come
    // to have the same fields.
    EXPECT_EQ(object["format"]["index"], format);
  }

  Packet odd;
  odd.fields = {::tambrel::testing::Field("Only", FieldKind::kBoolean)};
  const std::string none = dir_.Join("odd.kxd");
  ASSERT_OK(packet::SavePacketFile(fs_, none, odd));
  const auto before = FolderBytes(dir_);
  const CleanRunOutput refused = Clean({"--format", "auto", none});
  // A refusal counts as a failed file, with exit code 1; a wrong command line gives 2.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with(none + ": format auto: no format matches its fields; "
                                              "closest: "))
      << refused.err;
  EXPECT_TRUE(refused.err.ends_with("; choose one with --format\n"));
  EXPECT_EQ(FolderBytes(dir_), before);

  // Two formats of the same fields, in a template folder of their own.
  TempFolder program;
  std::filesystem::create_directories(::tambrel::testing::PathOf(program.Join("Data")));
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    const std::string name(cleaning::FindFormat(format)->template_file);
    // Format 7 gets the fields of format 3 and the others keep their own, so a file of format 3
    // matches exactly two.
    const Packet shape = format == 7 ? Shipped(3) : Shipped(format);
    ASSERT_OK(packet::SavePacketFile(fs_, program.Join("Data/" + name), shape));
  }
  ::tambrel::testing::FaultInjectingFileSystem twins(fs_);
  // The wrapper is here for its settable program path, not for a fault: the templates are looked
  // up in the Data folder beside that path, which leads the tool to the set made above.
  twins.SetExecutablePath(program.Join("tambrel-clean"));
  const std::string twin = Varied(3, "twin.kxd", 2);
  const CleanRunOutput two = Clean(twins, {"--json", "--format", "auto", twin});
  EXPECT_EQ(two.exit_code, 1);
  const json object = json::parse(two.out);
  EXPECT_EQ(object["outcome"], "refused");
  // The matches are listed by rising index, each with its short name.
  EXPECT_EQ(object["message"],
            "format auto: 2 formats match its fields: 3 " + FormatShortName(3) + ", 7 " +
                FormatShortName(7) + "; choose one with --format");
  // A script reads the same keys whatever the outcome.
  const json regular = json::parse(Clean({"--json", "--format", "5", dir_.Join("none.kxd")}).out);
  // Each key of the ordinary output is in the refusal, and the sizes are equal, so neither has a
  // key that the other lacks.
  for (const auto& [key, value] : regular.items()) EXPECT_TRUE(object.contains(key)) << key;
  EXPECT_EQ(object.size(), regular.size());
}

TEST_F(CleanToolRunTest, OptionsAreCheckedAndProgressStaysOffTheStreamsWhenNotWanted) {
  // In turn: no format, no file, an unknown option, neither format nor file, and a format name
  // that is not known, as "automatic" is not taken for "auto".
  const std::vector<std::vector<std::string>> usage = {
      {"--dry-run", "x"}, {"--format", "5"}, {"--format", "5", "--verbose", "x"},
      {"--json"},         {"--format", "automatic", "x"},
  };
  for (const auto& args : usage) {
    const CleanRunOutput run = Clean(args);
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: tambrel-clean"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  // A file after "--" may start with dashes; options may follow the format.
  const std::string file = Varied(kSkybox, "--ceu.kxd", 3);
  // The name must reach the tool with its dashes first, which a full path would hide, so the run
  // uses a relative name. The current directory belongs to the whole process: it is put back right
  // after the run, before any check.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(::tambrel::testing::PathOf(dir_.path()));
  // Claims a terminal, so it is --quiet that has to keep progress away; the result line is still
  // printed, with the name as it was given.
  const CleanRunOutput run = Clean({"--format", "5", "--quiet", "--", "--ceu.kxd"}, true);
  std::filesystem::current_path(was);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "--ceu.kxd: Limpeza concluida!\n");
  // A small file shows no progress even on a terminal.
  const std::string small = Varied(kSkybox, "small.kxd", 3);
  // Here there is no --quiet and the terminal is claimed, so the file's size is the only reason
  // left for an empty error stream.
  const CleanRunOutput shown = Clean({"--format", "5", small}, true);
  EXPECT_EQ(shown.err, "");
}

}  // namespace
}  // namespace tambrel::tools
