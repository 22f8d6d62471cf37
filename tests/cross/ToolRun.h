#pragma once

// The command-line tools of both builds, run the way a user runs them: the
// Linux tools of this build directly, the Windows tools of the Windows
// build through `wine`, each from a given current folder.

#include <string>
#include <string_view>
#include <vector>

namespace tambrel::cross {

enum class System { kLinux, kWindows };

// "Linux" or "Windows", for failure messages.
std::string_view SystemName(System system);

enum class Tool { kClean, kPacket };

// What one run of a tool ended with. `exit_code` is -1 when the process did
// not exit normally or could not be started (the test then also fails).
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The folder holding a build's tools and their Data/ folder.
std::string BinFolder(System system);

// The full path of a tool in BinFolder(system) (with ".exe" on Windows).
std::string ToolPath(System system, Tool tool);

// The file name of a tool as it lies in a bin folder.
std::string ToolFileName(System system, Tool tool);

// Runs the program at `program` (built for `system`) with `args`, with
// `folder` as its current folder, no standard input, and its two output
// streams captured in files outside `folder`, so that `folder` holds only
// what the program left there. Windows programs run as `wine PROGRAM ARGS`
// with `wine` found on PATH and the environment as given to the test (the
// caller's WINEPREFIX, with its server already running). A Windows run that
// ends as IsWineStartFailure says is made once more, noted on standard
// error and in the test's properties ("wine_rerun_N"); the second run's
// end is returned, whatever it is.
ToolRun RunProgramIn(System system, const std::string& program,
                     const std::vector<std::string>& args, const std::string& folder);

// True when a run of a Windows program under Wine ended as Wine ends one it
// could not start at all; never for an end our programs give or a crash of
// theirs (ToolRun.cpp says what Wine was seen to do).
bool IsWineStartFailure(const ToolRun& run);

// How many runs RunProgramIn has made once more so far in this process.
int WineStartReruns();

// `linux_text` as a Windows program writes the same lines to a stream in
// text mode: every line feed preceded by a carriage return.
std::string WithCarriageReturns(std::string_view linux_text);

// Where two byte strings part: their sizes, the offset of the first
// difference and up to 16 bytes of each from there, in hex.
std::string DescribeDifference(std::string_view a, std::string_view b);

// What standard output carries, which decides how its bytes must agree.
enum class Output {
  // Lines for a person (reports, usage, help, lists): the Windows stream may
  // end its lines in CR LF, as a stream in text mode does, or in LF alone.
  kConsoleLines,
  // Data whose line ends the tool chooses itself (the CSV of `dump`): the
  // same bytes on both systems.
  kData,
};

// Fails the running test unless the two runs ended with the same exit code
// and wrote the same to each stream: standard error as kConsoleLines,
// standard output as `output` says.
void ExpectSameRun(const ToolRun& on_linux, const ToolRun& on_windows,
                   Output output = Output::kConsoleLines);

}  // namespace tambrel::cross
