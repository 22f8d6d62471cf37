// tambrel-packet identify: the formats ranked by their templates' fields
// against a file's, and a rehearsed clean with each.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "packet/PacketCodec.h"
#include "review/FormatIdentification.h"
#include "support/KilledClean.h"
#include "support/StatusAssertions.h"
#include "support/TestPackets.h"
#include "support/TreeFiles.h"
#include "support/VariedRecords.h"
#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

using review::ChooseFormat;
using review::FormatLabel;
using review::FormatMatch;
using review::FormatShortName;
using review::IdentifyFormat;
using review::MatchSummary;

using packet::FieldKind;
using packet::Packet;
using testing::ToolRun;

// The three lines that sort the formats, in their order.
constexpr const char* kGroups[] = {
    "a clean would change nothing with: ", "a clean would change the file with: ",
    "a clean would fail with: "};

// Which of kGroups lists `label` in identify's output `out`: its index, or
// -1 when none does. An entry is a label, then its changes in parentheses
// in the second group.
int GroupOf(const std::string& out, const std::string& label) {
  // Groups are tried in order and the first hit wins, so a label listed twice would be reported
  // under the earlier group.
  for (int group = 0; group < 3; ++group) {
    // The newline in front pins the heading to the start of a line, so the same words inside a
    // ranking line do not count.
    const size_t start = out.find(std::string("\n") + kGroups[group]);
    if (start == std::string::npos) continue;
    const size_t from = start + 1 + std::string(kGroups[group]).size();
    // When no newline follows, find gives npos and the length becomes larger than what is left, so
    // substr takes the rest of the output.
    const std::string line = out.substr(from, out.find('\n', from) - from);
    // A label can also occur inside a longer one, so a hit that fails the checks below only moves
    // the search on by one character. In "3 x, 14 ab, 4 ab" the label "4 ab" is first hit at 6,
    // inside "14 ab", and skipped; the hit at 12 follows ", " and ends the line, so it counts.
    for (size_t at = line.find(label); at != std::string::npos; at = line.find(label, at + 1)) {
      const bool starts = at == 0 || line.compare(at - 2, 2, ", ") == 0;
      const std::string rest = line.substr(at + label.size());
      // The entry must also end where the label does: at the end of the line, at the next entry,
      // or at the parenthesis that opens its changes.
      if (starts && (rest.empty() || rest.starts_with(", ") || rest.starts_with(" ("))) {
        return group;
      }
    }
  }
  return -1;
}

// The tests put each question to IdentifyFormat in process, to the tool's printed output, or to
// both. Those that need other templates fill a temporary Data folder and point a wrapped file
// system's executable path beside it.
class PacketIdentifyTest : public testing::PacketToolTestBase {
 protected:
  // Built from default settings and passed to each direct IdentifyFormat call.
  const dataset::TextForms forms_{dataset::FormatSettings()};
};

TEST_F(PacketIdentifyTest, AFileShapedLikeEachTemplateRanksItsFormatFirstAndExact) {
  // Format numbers run from 0 without gaps, so the loop index is the number itself.
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    SCOPED_TRACE(format);
    const std::string file = Save(
        std::to_string(format) + "-" + std::string(cleaning::FindFormat(format)->template_file),
        ::tambrel::testing::VariedPacket(Shipped(format), 6, 2));
    Packet loaded;
    std::vector<FormatMatch> ranking;
    ASSERT_OK(IdentifyFormat(fs_, forms_, file, &ranking, &loaded));
    // Every format is ranked, even those that do not match. This has to hold before ranking[0] and
    // ranking[1] are read below, hence ASSERT.
    ASSERT_EQ(ranking.size(), static_cast<size_t>(cleaning::kFormatCount));
    EXPECT_EQ(ranking[0].format, format);
    EXPECT_TRUE(ranking[0].exact);
    EXPECT_FALSE(ranking[1].exact);  // no two shipped templates share their fields
    // The rehearsal is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(ranking[0].rehearsal.has_value());
    EXPECT_EQ(ranking[0].rehearsal->outcome.result, cleaning::CleanResult::kCleaned);
    // Comparing neighbours is enough to prove the whole order; equal scores are allowed.
    for (size_t i = 1; i < ranking.size(); ++i) EXPECT_GE(ranking[i - 1].score, ranking[i].score);

    const ToolRun run = Tool({"identify", file});
    EXPECT_EQ(run.exit_code, kExitOk) << run.err;
    // The newline and the number tie the label to first place; finding the label alone would prove
    // nothing, as every format is listed.
    EXPECT_NE(run.out.find("\n   1. " + FormatLabel(format) + ": exact; a clean would succeed\n"),
              std::string::npos)
        << run.out;
    // Varied records hold values some cleans change: either way it succeeds.
    EXPECT_NE(GroupOf(run.out, FormatLabel(format)), 2) << run.out;
    // GroupOf gives -1 to 2, so with 2 ruled out above and -1 here, the format must be in one of
    // the two groups whose clean succeeds.
    EXPECT_NE(GroupOf(run.out, FormatLabel(format)), -1) << run.out;
    // Varied records do not fit every other shape: some cleans would fail.
    EXPECT_NE(run.out.find("; a clean would fail at record 1, field "), std::string::npos);
    // Both the direct call and the tool have rehearsed by now, and the saved file must still be
    // alone in the folder.
    EXPECT_EQ(dir_.Entries().size(), 1u) << "a rehearsal left a file behind";
    // Removed so that the next format's count of one entry starts from an empty folder.
    std::filesystem::remove(file);
  }
}

// After a clean with the wrong format was killed, what is identified is the
// user's data (under the backup name until the rollback), never the other
// format's copy under the name; and identify moves nothing.
TEST_F(PacketIdentifyTest, AfterAKilledCleanTheUsersDataIsIdentified) {
  // The user's data has this format's shape, the copy left by the clean that of the next one. Two
  // different shapes let the ranking tell which file was read.
  constexpr int kSkybox = 5;
  constexpr int kMainCharMd3 = 12;
  const std::string file =
      Save("ceu.kxd", ::tambrel::testing::VariedPacket(Shipped(kSkybox), 6, 2));
  std::string copy;
  // LeaveAKilledClean is given the copy as encoded bytes, so the template is encoded here rather
  // than saved.
  ASSERT_OK(packet::EncodePacket(Shipped(kMainCharMd3), packet::PacketForm::kBinary, &copy));
  ::tambrel::testing::LeaveAKilledClean(fs_, file, copy, /*copy_under_the_name=*/true);
  // Taken after the killed clean and before any identify, so both comparisons below show that the
  // leftovers were neither rolled back nor tidied up.
  const std::vector<std::string> before = dir_.Entries();

  Packet loaded;
  std::vector<FormatMatch> ranking;
  ASSERT_OK(IdentifyFormat(fs_, forms_, file, &ranking, &loaded));
  // Had identify read what lies under the name, the fields would be those of format 12.
  EXPECT_EQ(ranking[0].format, kSkybox);
  EXPECT_TRUE(ranking[0].exact);
  ASSERT_TRUE(ranking[0].rehearsal.has_value());
  EXPECT_EQ(ranking[0].rehearsal->outcome.result, cleaning::CleanResult::kCleaned);
  EXPECT_EQ(dir_.Entries(), before);

  // The direct call moved nothing, so the tool meets the same interrupted state.
  const ToolRun run = Tool({"identify", file});
  EXPECT_EQ(run.exit_code, kExitOk) << run.err;
  EXPECT_NE(run.out.find("\n   1. " + FormatLabel(kSkybox) + ": exact; a clean would succeed\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir_.Entries(), before);
}

TEST_F(PacketIdentifyTest, AFileOfNoTemplateShapeHasNoExactMatch) {
  // More fields than any template has, each holding a value: every clean
  // fails on the first record.
  Packet odd;
  std::vector<packet::Value> values;
  // Thirteen boolean fields, Flag0 to Flag12, with one value for each, make up a single record.
  for (int i = 0; i < 13; ++i) {
    odd.fields.push_back(
        ::tambrel::testing::Field("Flag" + std::to_string(i), FieldKind::kBoolean));
    values.emplace_back(true);
  }
  packet::AppendInsertedValues(odd, values);
  const std::string file = Save("odd.kxd", odd);
  const ToolRun run = Tool({"identify", file});
  EXPECT_EQ(run.exit_code, kExitOk);
  EXPECT_TRUE(run.out.starts_with(file + ": 13 fields, 1 records; the formats from the best fit:\n"));
  EXPECT_EQ(run.out.find(": exact"), std::string::npos);
  // The total is the file's 13 fields, not the smaller number a template has.
  EXPECT_NE(run.out.find("0 of 13 positions match"), std::string::npos);
  // The three lines are matched as one piece, which fixes their order and shows that an empty
  // group says "no format" instead of being left out.
  EXPECT_NE(run.out.find("\na clean would change nothing with: no format\n"
                         "a clean would change the file with: no format\n"
                         "a clean would fail with: "),
            std::string::npos)
      << run.out;
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    EXPECT_EQ(GroupOf(run.out, FormatLabel(format)), 2) << format;
  }
}

// Format 14 is given the template of format 17, so the fields alone cannot decide between them.
// Identify lists both as exact, while ChooseFormat has to refuse.
TEST_F(PacketIdentifyTest, TwoTemplatesOfTheSameFieldsBothMatchExactly) {
  ::tambrel::testing::TempFolder program;
  std::filesystem::create_directories(program.Join("Data"));
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    const std::string name(cleaning::FindFormat(format)->template_file);
    // Every format still gets a file under its own template name; only the content behind 14 is
    // replaced.
    ASSERT_OK(packet::SavePacketFile(fs_, program.Join("Data/" + name),
                                     format == 14 ? Shipped(17) : Shipped(format)));
  }
  ::tambrel::testing::FaultInjectingFileSystem twins(fs_);
  // No program is written at this path. It directs the template lookup to the Data folder beside
  // it.
  twins.SetExecutablePath(program.Join("tambrel-packet"));
  const std::string file = Save("camera.kxd", ::tambrel::testing::VariedPacket(Shipped(17), 3, 0));
  const ToolRun run = Tool(twins, {"identify", file});
  EXPECT_EQ(run.exit_code, kExitOk);
  // Both match equally well, and the lower number is listed first.
  EXPECT_NE(run.out.find("\n   1. 14 " + FormatShortName(14) + ": exact; a clean would succeed\n"
                         "   2. 17 " + FormatShortName(17) + ": exact; a clean would succeed\n"),
            std::string::npos)
      << run.out;
  // A value no format has, so the last check can show that a refusal leaves the output argument
  // alone.
  int chosen = -1;
  const Status refused = ChooseFormat(twins, file, &chosen);
  EXPECT_EQ(refused.code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(refused.message(), "2 formats match its fields: 14 " + FormatShortName(14) + ", 17 " +
                                   FormatShortName(17) + "; choose one with --format");
  EXPECT_EQ(chosen, -1);
}

TEST_F(PacketIdentifyTest, AnUnreadableFileOrTemplateIsTold) {
  const ToolRun missing = Tool({"identify", dir_.Join("none.kxd")});
  EXPECT_EQ(missing.exit_code, kExitFailed);
  EXPECT_TRUE(missing.err.starts_with("tambrel-packet: " + dir_.Join("none.kxd") + ": "));
  // Leaving out the file is a usage error, with another exit code than a file that cannot be read.
  EXPECT_EQ(Tool({"identify"}).exit_code, kExitUsage);

  // A template folder with one broken template: it ranks last, with why.
  ::tambrel::testing::TempFolder program;
  std::filesystem::create_directories(program.Join("Data"));
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    const std::string path =
        program.Join("Data/" + std::string(cleaning::FindFormat(format)->template_file));
    // Only format 3 gets bytes that are no packet; the others keep their shipped templates, so a
    // failure can come from this one alone.
    if (format == 3) {
      ::tambrel::testing::WriteBytes(path, "broken");
    } else {
      ASSERT_OK(packet::SavePacketFile(fs_, path, Shipped(format)));
    }
  }
  ::tambrel::testing::FaultInjectingFileSystem broken(fs_);
  broken.SetExecutablePath(program.Join("tambrel-packet"));
  const std::string file = Save("sky.kxd", Shipped(5));
  Packet loaded;
  std::vector<FormatMatch> ranking;
  // One bad template must not fail the call as a whole: the status is OK and the reason is kept in
  // that format's own match.
  ASSERT_OK(IdentifyFormat(broken, forms_, file, &ranking, &loaded));
  EXPECT_EQ(ranking.back().format, 3);
  EXPECT_FALSE(ranking.back().failure.empty());
  EXPECT_TRUE(MatchSummary(ranking.back()).starts_with("template unreadable: "));
}

// Templates of our own, each made from the file's shape: two the same, one
// with two names swapped, one too narrow for a text, one with a field
// more, one that needs a number where the file has text; the rest of the
// formats are shaped for other files and fail.
TEST_F(PacketIdentifyTest, FormatsAreSortedByWhatTheirCleanWouldChange) {
  constexpr int kCamera = 17;
  const Packet camera = Shipped(kCamera);
  // Maps a position to an index in fields. The two can differ, since some fields have no position,
  // so every access below goes through it.
  const std::vector<size_t> positions = packet::FieldPositions(camera);
  Packet file = camera;
  // Three records, with values made from i so that each record differs.
  for (int i = 1; i <= 3; ++i) {
    std::vector<packet::Value> values;
    for (const size_t index : positions) {
      const packet::FieldDef& field = camera.fields[index];
      switch (packet::ClassOf(field.kind)) {
        case packet::ValueClass::kText:
          // Gives "Name 1" or "Trigger 3": text that is no number and is longer than four
          // characters, as the numbered and narrow templates need.
          values.emplace_back(field.name + " " + std::to_string(i));
          break;
        case packet::ValueClass::kFloat:
          // 0.5, 1.0 and 1.5 are exact in binary, so no rounding can pass for a change.
          values.emplace_back(0.5 * i);
          break;
        case packet::ValueClass::kInteger:
          values.emplace_back(int64_t{10} * i);
          break;
        case packet::ValueClass::kBoolean:
          values.emplace_back(i % 2 == 0);
          break;
        default:
          // An empty value still takes its place, which keeps the values in step with the
          // positions.
          values.emplace_back();
          break;
      }
    }
    packet::AppendInsertedValues(file, values);
  }
  // The templates below replace the fields at positions 0 and 8 by name; these checks stop the
  // test if the shipped template is rearranged.
  ASSERT_EQ(camera.fields[positions[0]].name, "Name");
  ASSERT_EQ(camera.fields[positions[8]].name, "Trigger");

  Packet swapped = camera;
  // Only the names trade places; kinds and order stay, so the clean reports two renamed fields.
  std::swap(swapped.fields[positions[1]].name, swapped.fields[positions[4]].name);
  Packet narrow = camera;
  // "Trigger 1" has nine characters and the new width is 4, so the value changes in each of the
  // three records.
  narrow.fields[positions[8]] =
      ::tambrel::testing::WithWidth(::tambrel::testing::Field("Trigger", FieldKind::kString), 4);
  Packet wider = camera;
  wider.fields.push_back(::tambrel::testing::Field("Extra", FieldKind::kInt32));
  Packet numbered = camera;
  // "Name 1" cannot become an integer, so this clean fails.
  numbered.fields[positions[0]] = ::tambrel::testing::Field("Name", FieldKind::kInt32);

  // format -> its template and, for a clean that succeeds, its group line entry
  const std::map<int, std::pair<Packet, std::string>> ours = {
      {0, {camera, ""}},
      {1, {swapped, "2 fields renamed"}},
      {2, {narrow, "3 values changed"}},
      {3, {wider, "1 field added"}},
      {4, {numbered, "fails"}},
      {kCamera, {camera, ""}},
  };
  ::tambrel::testing::TempFolder program;
  std::filesystem::create_directories(program.Join("Data"));
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    const std::string path =
        program.Join("Data/" + std::string(cleaning::FindFormat(format)->template_file));
    const auto it = ours.find(format);
    ASSERT_OK(
        packet::SavePacketFile(fs_, path, it != ours.end() ? it->second.first : Shipped(format)));
  }
  ::tambrel::testing::FaultInjectingFileSystem own(fs_);
  own.SetExecutablePath(program.Join("tambrel-packet"));
  const std::string path = Save("camera.kxd", file);

  Packet loaded;
  std::vector<FormatMatch> ranking;
  ASSERT_OK(IdentifyFormat(own, forms_, path, &ranking, &loaded));
  // Built in ranking order, so the tool must list the entries of each group in the order of the
  // ranking too.
  std::string expected[3];
  for (const FormatMatch& match : ranking) {
    SCOPED_TRACE(match.format);
    ASSERT_TRUE(match.rehearsal.has_value());
    const bool cleaned = match.rehearsal->outcome.result == cleaning::CleanResult::kCleaned;
    // Changes are known only for a clean that succeeded.
    EXPECT_EQ(match.changes.has_value(), cleaned);
    const auto it = ours.find(match.format);
    int group = 2;
    std::string entry = FormatLabel(match.format);
    if (it == ours.end()) {
      // Camera's records do not fit a shipped template of another shape.
      EXPECT_FALSE(cleaned);
    } else if (it->second.second == "fails") {
      EXPECT_FALSE(cleaned);
    } else {
      // Fatal, because match.changes is dereferenced below and is empty after a failed clean.
      ASSERT_TRUE(cleaned) << match.rehearsal->outcome.reason;
      group = it->second.second.empty() ? 0 : 1;
      if (group == 1) entry += " (" + it->second.second + ")";
      EXPECT_EQ(match.changes->none(), group == 0);
    }
    std::string& line = expected[group];
    line += (line.empty() ? "" : ", ") + entry;
  }
  const ToolRun run = Tool(own, {"identify", path});
  EXPECT_EQ(run.exit_code, kExitOk) << run.err;
  // The group lines must be the last three of the output. None is empty here, so "no format" does
  // not come up.
  EXPECT_TRUE(run.out.ends_with(std::string("\n") + kGroups[0] + expected[0] + "\n" + kGroups[1] +
                                expected[1] + "\n" + kGroups[2] + expected[2] + "\n"))
      << run.out;
  // Checks the computed line against a fixed one, in case the loop above sorted wrongly.
  EXPECT_EQ(expected[0], FormatLabel(0) + ", " + FormatLabel(kCamera));
  EXPECT_EQ(GroupOf(run.out, FormatLabel(1)), 1);
  EXPECT_EQ(GroupOf(run.out, FormatLabel(4)), 2);
  // The ranking lines stay as they were.
  EXPECT_NE(run.out.find("\n   1. " + FormatLabel(0) + ": exact; a clean would succeed\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace tambrel::tools
