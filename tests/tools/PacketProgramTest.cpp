// The built tambrel-packet program as a user runs it: exit statuses, which
// stream gets what, and the bytes it writes to a real standard output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "tools/PacketTool.h"

extern char** environ;

namespace tambrel::tools {
namespace {

using tambrel::testing::ReadBytes;
using tambrel::testing::TempFolder;
using tambrel::testing::WriteBytes;

const std::string kProgram = TAMBREL_PACKET_PROGRAM;
const std::string kSamples = TAMBREL_PACKET_SAMPLES;

struct ProgramRun {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs the program with `args`, its standard output going to `out_path`
// (a file of the temporary folder unless given) and its standard error to a
// file. The exit code is -1 when the program did not exit normally.
ProgramRun Program(const TempFolder& dir, const std::vector<std::string>& args,
                   std::string out_path = "") {
  if (out_path.empty()) out_path = dir.Join("stdout");
  const std::string err_path = dir.Join("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << kProgram;
    return {-1, "", ""};
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  const bool real_out = out_path == dir.Join("stdout");
  return {code, real_out ? ReadBytes(out_path) : "", ReadBytes(err_path)};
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

// The CSV reaches the file byte for byte: CRLF stays CRLF, UTF-8 stays UTF-8.
TEST(PacketProgramTest, DumpWritesCsvBytesToStandardOutput) {
  TempFolder dir;
  const ProgramRun run = Program(dir, {"dump", kSamples + "/drtre001-TestTable.xml"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // One header line and three records.
  size_t lines = 0;
  for (size_t at = run.out.find("\r\n"); at != std::string::npos;
       at = run.out.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u) << run.out;
  EXPECT_TRUE(run.out.ends_with("\r\n"));
  EXPECT_EQ(run.out.find("\n\n"), std::string::npos);
}

TEST(PacketProgramTest, DumpToAFullDeviceFails) {
  TempFolder dir;
  const ProgramRun run = Program(dir, {"dump", kSamples + "/lenusi80-empresas.cds"}, "/dev/full");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "tambrel-packet: " + kSamples + "/lenusi80-empresas.cds: cannot write the output\n");
}

TEST(PacketProgramTest, ConvertWritesOnceAndThenRefuses) {
  TempFolder dir;
  const std::string in = kSamples + "/lenusi80-empresas.cds";
  const std::string out = dir.Join("empresas.cds");
  const ProgramRun first = Program(dir, {"convert", in, out});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(ReadBytes(out), ReadBytes(in));

  WriteBytes(out, "changed");
  const ProgramRun second = Program(dir, {"convert", in, out});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "tambrel-packet: " + out + ": already exists; it is not replaced\n");
  EXPECT_EQ(ReadBytes(out), "changed");
}

}  // namespace
}  // namespace tambrel::tools
