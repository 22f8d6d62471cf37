// The built tambrel-packet program as a user runs it: exit statuses, which
// stream gets what, and the bytes it writes to a real standard output.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "tools/PacketTool.h"

namespace tambrel::tools {
namespace {

using tambrel::testing::ReadBytes;
using tambrel::testing::TempFolder;
using tambrel::testing::WriteBytes;

const std::string kProgram = TAMBREL_PACKET_PROGRAM;

using tambrel::testing::ProgramRun;

// Runs the program with `args`, its standard output going to `out_path`
// (a file of the temporary folder unless given) and its standard error to a
// file. The exit code is -1 when the program did not exit normally.
ProgramRun Program(const TempFolder& dir, const std::vector<std::string>& args,
                   std::string out_path = "") {
  if (out_path.empty()) return testing::RunProgram(kProgram, args, dir.path());
  const int code = testing::WaitForProgram(
      testing::StartProgram(kProgram, args, out_path, dir.Join("stderr")));
  return {code, "", ReadBytes(dir.Join("stderr"))};
}

TEST(PacketProgramTest, HelpAndUsage) {
  TempFolder dir;
  const ProgramRun help = Program(dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, kHelpText);
  EXPECT_EQ(help.err, "");

  const ProgramRun none = Program(dir, {});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, std::string("tambrel-packet: no command given\n") + kUsageLine);

  const ProgramRun unknown = Program(dir, {"show", "x"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, std::string("tambrel-packet: unknown command 'show'\n") + kUsageLine);
}

TEST(PacketProgramTest, BadPacketExitsWithOne) {
  TempFolder dir;
  WriteBytes(dir.Join("junk.cds"), std::string("\x96\x19\xE0\xBD", 4));
  const ProgramRun run = Program(dir, {"info", dir.Join("junk.cds")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + dir.Join("junk.cds") + ": ")) << run.err;
}

}  // namespace
}  // namespace tambrel::tools
