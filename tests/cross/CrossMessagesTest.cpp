// The same command lines, with the same relative names, run by the tools of
// both builds: the same exit code, the same lines on each stream, and the
// same files left behind.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "cross/ToolRun.h"
#include "cross/TwinFolders.h"
#include "support/VariedRecords.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"

namespace tambrel::cross {
namespace {

using ::tambrel::testing::ReadBytes;

constexpr int kMapa = 0, kTree = 2, kSkybox = 5, kProject = 7;

// A user's binary file of `format` holding `records` varied records.
std::string UserFile(int format, size_t records) {
  SystemFileSystem fs;
  packet::Packet shape;
  const std::string file(cleaning::FindFormat(format)->template_file);
  EXPECT_OK(packet::LoadPacketFile(fs, BinFolder(System::kLinux) + "/Data/" + file, &shape));
  return ::tambrel::testing::EncodedBinary(::tambrel::testing::VariedPacket(shape, records, records / 2));
}

std::string Broken(const std::string& fixture) {
  return ReadBytes(std::string(TAMBREL_TEST_DATA) + "/broken/" + fixture);
}

struct MessageCase {
  std::string name;
  Tool tool;
  std::vector<std::string> args;
  // The files in the folder before the run: name and how to make its bytes.
  std::vector<std::pair<std::string, std::function<std::string()>>> files;
  int exit_code;  // what the Linux tool ends with
  // A failed run that must leave every file as it was.
  bool leaves_files_as_they_were = false;
  Output output = Output::kConsoleLines;
};

// gtest names a failing case by this rather than by a dump of its bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

std::vector<MessageCase> MessageCases() {
  const auto sky = [] { return UserFile(kSkybox, 6); };
  const auto map = [] { return UserFile(kMapa, 3); };
  const auto project = [] { return UserFile(kProject, 30); };
  const std::vector<std::string> broken = {
      "binary-bad-signature.cds",
      "binary-truncated-header.cds",
      "binary-record-past-end.cds",
      "binary-odd-wide-string.cds",
      "binary-nested-field-value.cds",
      "xml-not-well-formed.xml",
      "xml-bad-date.xml",
      "xml-bad-utf8.xml",
      "xml-unknown-field-in-row.xml",
  };
  MessageCase broken_files{"CleanBrokenFiles", Tool::kClean, {"--format", "Tree"}, {}, 1, true};
  for (const std::string& fixture : broken) {
    broken_files.args.push_back(fixture);
    broken_files.files.emplace_back(fixture, [fixture] { return Broken(fixture); });
  }
  broken_files.args.push_back("vazio.kxd");
  broken_files.files.emplace_back("vazio.kxd", [] { return std::string(); });

  return {
      {"CleanNoArguments", Tool::kClean, {}, {}, 2, true},
      {"CleanHelp", Tool::kClean, {"--help"}, {}, 0, true},
      {"CleanListFormats", Tool::kClean, {"--list-formats"}, {}, 0, true},
      {"CleanUnknownOption", Tool::kClean, {"--bogus", "ceu.kxd"}, {{"ceu.kxd", sky}}, 2, true},
      {"CleanFormatMissing", Tool::kClean, {"--format"}, {}, 2, true},
      {"CleanBadFormat",
       Tool::kClean,
       {"--format", "Nada", "ceu.kxd"},
       {{"ceu.kxd", sky}},
       2,
       true},
      {"CleanFormatOutOfRange",
       Tool::kClean,
       {"--format", "22", "ceu.kxd"},
       {{"ceu.kxd", sky}},
       2,
       true},
      {"CleanMissingFile", Tool::kClean, {"--format", "Skybox", "falta.kxd"}, {}, 1, true},
      std::move(broken_files),
      {"CleanBackupAlreadyThere",
       Tool::kClean,
       {"--format", "5", "ceu.kxd"},
       {{"ceu.kxd", sky}, {"ceu.kxd.bkp", [] { return std::string("an older backup"); }}},
       1,
       true},
      {"CleanWrongFormatRestores",
       Tool::kClean,
       {"--format", "Language", "fase.kxm"},
       {{"fase.kxm", map}},
       1,
       true},
      {"CleanTwoFilesOneFails",
       Tool::kClean,
       {"--format", "skybox", "ceu.kxd", "fase.kxm"},
       {{"ceu.kxd", sky}, {"fase.kxm", map}},
       1},
      {"CleanNamesInFoldersAndNonAscii",
       Tool::kClean,
       {"--format", "SKYBOX", "céus/árvore ç.kxd", "./ceu.kxd"},
       {{"céus/árvore ç.kxd", sky}, {"ceu.kxd", sky}},
       0},
      // What a clean would do, and what it did, told alike by both.
      {"CleanDryRun", Tool::kClean, {"--dry-run", "--format", "5", "ceu.kxd"}, {{"ceu.kxd", sky}},
       0, true},
      {"CleanDryRunThatWouldFail",
       Tool::kClean,
       {"--dry-run", "--format", "Language", "fase.kxm"},
       {{"fase.kxm", map}},
       1,
       true},
      {"CleanReportAsJson",
       Tool::kClean,
       {"--json", "--report", "--format", "skybox", "ceu.kxd", "fase.kxm"},
       {{"ceu.kxd", sky}, {"fase.kxm", map}},
       1},
      {"CleanFormatAuto",
       Tool::kClean,
       {"--format", "auto", "ceu.kxd", "fase.kxm"},
       {{"ceu.kxd", sky}, {"fase.kxm", map}},
       0},
      {"PacketNoArguments", Tool::kPacket, {}, {}, 2, true},
      {"PacketIdentify", Tool::kPacket, {"identify", "fase.kxm"}, {{"fase.kxm", map}}, 0, true},
      {"PacketDiff",
       Tool::kPacket,
       {"diff", "ceu.kxd", "fase.kxm"},
       {{"ceu.kxd", sky}, {"fase.kxm", map}},
       1,
       true},
      {"PacketHelp", Tool::kPacket, {"--help"}, {}, 0, true},
      {"PacketUnknownCommand", Tool::kPacket, {"bogus", "ceu.kxd"}, {{"ceu.kxd", sky}}, 2, true},
      {"PacketInfo", Tool::kPacket, {"info", "projeto.kxp"}, {{"projeto.kxp", project}}, 0, true},
      // CSV, whose records end in CR LF on every system.
      {"PacketDump",
       Tool::kPacket,
       {"dump", "projeto.kxp"},
       {{"projeto.kxp", project}},
       0,
       true,
       Output::kData},
      {"PacketInfoOfABrokenFile",
       Tool::kPacket,
       {"info", "xml-bad-date.xml"},
       {{"xml-bad-date.xml", [] { return Broken("xml-bad-date.xml"); }}},
       1,
       true},
      {"PacketConvertOntoAFileThatExists",
       Tool::kPacket,
       {"convert", "ceu.kxd", "tree.xml"},
       {{"ceu.kxd", sky}, {"tree.xml", [] { return UserFile(kTree, 2); }}},
       1,
       true},
  };
}

class CrossMessagesTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CrossMessagesTest, SameExitCodeLinesAndFiles) {
  const MessageCase& c = GetParam();
  TwinFolders folders;
  for (const auto& [name, bytes] : c.files) folders.Write(name, bytes());
  const FolderContents before = folders.Contents(System::kLinux);

  const ToolRun run = folders.RunOnBoth(c.tool, c.args, c.output);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  // Every case prints something; an empty pair of streams would agree on
  // nothing worth comparing.
  EXPECT_NE(run.out + run.err, "");
  if (c.leaves_files_as_they_were) {
    EXPECT_EQ(folders.Contents(System::kLinux), before);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CrossMessagesTest, ::testing::ValuesIn(MessageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace tambrel::cross
