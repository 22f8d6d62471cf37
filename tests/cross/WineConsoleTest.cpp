// The Windows tools in a console: what they write to a console shows every
// character as it is (Windows consoles show bytes in their own code page,
// so UTF-8 bytes would come out garbled), and a pipe still gets UTF-8. The
// console is Wine's, run through `cmd /c` inside a terminal that `script`
// records, as a user at a command prompt sees it.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross/ToolRun.h"
#include "support/TempFolder.h"

namespace tambrel::cross {
namespace {

using ::tambrel::testing::TempFolder;

// The text a terminal shows for `recorded`: a move of the cursor one place
// forward (how Wine's console writes a blank) as the blank, every other
// control sequence (cursor, colours, titles) and carriage return taken out.
std::string Screen(const std::string& recorded) {
  static const std::regex kForward("\x1b\\[1?C");
  static const std::regex kControl("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07|\r");
  return std::regex_replace(std::regex_replace(recorded, kForward, " "), kControl, "");
}

TEST(WineConsoleTest, TheToolsShowPortugueseAndNonAsciiNamesInAConsole) {
  TempFolder folder;
  const struct {
    Tool tool;
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      // Standard error, a Portuguese message about a non-ASCII name.
      {Tool::kClean, {"--format", "5", "câmera.kxd"},
       "câmera.kxd: Arquivo \"câmera.kxd\" não encontrado!"},
      // Standard output.
      {Tool::kClean, {"--dry-run", "--format", "5", "câmera.kxd"},
       "outcome: the clean would refuse: Arquivo \"câmera.kxd\" não encontrado!"},
      {Tool::kPacket, {"info", "câmera.kxd"}, "tambrel-packet: câmera.kxd: "},
  };
  for (const auto& c : cases) {
    std::string command = "wine cmd /c '" + ToolPath(System::kWindows, c.tool) + "'";
    for (const std::string& arg : c.args) command += " '" + arg + "'";
    SCOPED_TRACE(command);
    const ToolRun console =
        RunProgramIn(System::kLinux, "/usr/bin/script", {"-qec", command, "/dev/null"},
                     folder.path());
    EXPECT_NE(Screen(console.out).find(c.shown), std::string::npos) << console.out;

    // Through a pipe, the same text as UTF-8 bytes.
    const ToolRun piped =
        RunProgramIn(System::kWindows, ToolPath(System::kWindows, c.tool), c.args, folder.path());
    EXPECT_NE((piped.out + piped.err).find(c.shown), std::string::npos) << piped.out << piped.err;
  }
}

}  // namespace
}  // namespace tambrel::cross
