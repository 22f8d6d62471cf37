// The built tambrel-packet program as a user runs it: exit statuses, which
// stream gets what, and the bytes it writes to a real standard output.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "tools/PacketTool.h"
#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

using testing::ProgramRun;
using testing::RunPacketProgram;
using testing::TempFolder;
using testing::WriteBytes;

TEST(PacketProgramTest, HelpAndUsage) {
  TempFolder dir;
  const ProgramRun help = RunPacketProgram(dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, kHelpText);
  EXPECT_EQ(help.err, "");

  const ProgramRun none = RunPacketProgram(dir, {});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, std::string("tambrel-packet: no command given\n") + kUsageLine);

  const ProgramRun unknown = RunPacketProgram(dir, {"show", "x"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, std::string("tambrel-packet: unknown command 'show'\n") + kUsageLine);
}

// What help2man and a user's `tambrel-packet --version` read: the name and
// the project's version, alone on one line of standard output.
TEST(PacketProgramTest, VersionIsTheProjectsOwn) {
  TempFolder dir;
  const ProgramRun version = RunPacketProgram(dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("tambrel-packet ") + TAMBREL_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(std::regex_match(TAMBREL_VERSION, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)")))
      << TAMBREL_VERSION;

  const ProgramRun extra = RunPacketProgram(dir, {"--version", "x"});
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err,
            std::string("tambrel-packet: --version takes no arguments\n") + kUsageLine);
}

// Each argument reaches the program as it was given, whatever it holds:
// the program names the file it could not read exactly as it got it.
TEST(PacketProgramTest, ArgumentsReachTheProgramWhole) {
  TempFolder dir;
  const std::string names[] = {
      dir.Join("a b.cds"),   dir.Join(" two  blanks "),   dir.Join("say \"hi\".cds"),
      dir.Join("ends in\\"), dir.Join("back\\\"quote"), dir.Join("ção 日本.kxd"),
      "",
  };
  for (const std::string& name : names) {
    const ProgramRun run = RunPacketProgram(dir, {"info", name});
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + name + ": ")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

TEST(PacketProgramTest, BadPacketExitsWithOne) {
  TempFolder dir;
  WriteBytes(dir.Join("junk.cds"), std::string("\x96\x19\xE0\xBD", 4));
  const ProgramRun run = RunPacketProgram(dir, {"info", dir.Join("junk.cds")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + dir.Join("junk.cds") + ": ")) << run.err;
}

TEST(PacketProgramTest, ADeviceIsRefusedNotReadUntilMemoryRunsOut) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/zero";
#endif
  TempFolder dir;
  const ProgramRun run = RunPacketProgram(dir, {"info", device});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tambrel-packet: " + device + ": Not a regular file\n");
}

}  // namespace
}  // namespace tambrel::tools
