// When the cross suite runs a Windows program once more: only when Wine
// could not start it, never when the program itself failed or crashed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross/ToolRun.h"
#include "support/TempFolder.h"

namespace tambrel::cross {
namespace {

using ::tambrel::testing::TempFolder;

TEST(WineStartTest, OnlyWinesOwnMarksCountAsAFailedStart) {
  // Begins with the very sentence IsWineStartFailure looks for; what follows it, here a line end
  // and a second line, makes no difference to the match.
  const std::string start_lines =
      "Application could not be started, or no application associated with the specified "
      "file.\r\nShellExecuteEx failed: Internal error.\r\n";
  // Crash codes are the low byte of the exception: 0xC00000FD gives 0xFD, which is 253, and
  // 0xC0000094 gives 0x94, which is 148. The codes 130, 143 and 149 are 128 plus 2, 15 and 21. The
  // last rows come close to a match but break one condition, such as 53 with text on standard
  // error.
  const struct {
    const char* what;
    ToolRun run;
    bool failed_start;
  } cases[] = {
      {"a DLL not found before the program ran", {53, "", ""}, true},
      {"a DLL that failed to initialize", {66, "", ""}, true},
      {"start.exe on a file Wine cannot load", {1, start_lines, ""}, true},
      {"success", {0, "", ""}, false},
      {"a failure without a word, which ours never are", {1, "", ""}, true},
      {"a failure with a word", {1, "", "tambrel-packet: x\n"}, false},
      {"a usage error without a word", {2, "", ""}, false},
      {"abort or an uncaught exception", {3, "", ""}, false},
      {"Ctrl-C, Ctrl-Break, console closed", {130, "", ""}, false},
      {"Ctrl-Break", {149, "", ""}, false},
      {"console closed", {143, "", ""}, false},
      {"an access violation, 0xC0000005", {5, "", ""}, false},
      {"a stack overflow, 0xC00000FD", {253, "", ""}, false},
      {"a division by zero, 0xC0000094", {148, "", ""}, false},
      {"a crash Wine's debugger reports",
       {5, "Unhandled exception: page fault on write access\n",
        "wine: Unhandled page fault on write access to 0000000000000000\n"},
       false},
      {"no process exit at all", {-1, "", ""}, false},
      {"53 with a word on standard error", {53, "", "tambrel-clean: x\n"}, false},
      {"66 with a word on standard output", {66, "x\n", ""}, false},
      {"start.exe's lines with another exit code", {2, start_lines, ""}, false},
      {"start.exe's lines and standard error", {1, start_lines, "x\n"}, false},
      {"start.exe's lines after our own", {1, "x\n" + start_lines, ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWineStartFailure(c.run), c.failed_start) << c.what;
  }
}

TEST(WineStartTest, AFileWineCannotLoadIsRunOnceMore) {
  TempFolder folder;
  // The file has to exist, or RunOnce reports a missing program and does not get as far as wine.
  const std::string not_a_program = folder.Join("not-a-program.exe");
  ::tambrel::testing::WriteBytes(not_a_program, "plain text, no program\n");
  // The count runs for the whole process and other tests may have raised it, so only the
  // difference is checked.
  const int before = WineStartReruns();
  const ToolRun run = RunProgramIn(System::kWindows, not_a_program, {}, folder.path());
  // This is the second run, which fails like the first and is returned as it stands.
  EXPECT_TRUE(IsWineStartFailure(run)) << run.exit_code << "\n" << run.out << "\n" << run.err;
  EXPECT_EQ(WineStartReruns(), before + 1);
}

TEST(WineStartTest, OurProgramFailingIsNotRunAgain) {
  TempFolder folder;
  const int before = WineStartReruns();
  // The new folder holds no missing.cds, so the program starts and then fails by itself.
  const ToolRun run = RunProgramIn(System::kWindows, ToolPath(System::kWindows, Tool::kPacket),
                                   {"info", "missing.cds"}, folder.path());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // Exit code 1 with both streams empty would count as a failed start; the words on standard error
  // rule that out.
  EXPECT_NE(run.err, "");
  EXPECT_EQ(WineStartReruns(), before);
}

}  // namespace
}  // namespace tambrel::cross
