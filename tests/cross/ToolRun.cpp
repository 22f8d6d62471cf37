#include "cross/ToolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "support/PacketAssertions.h"
#include "support/TempFolder.h"

extern char** environ;

namespace tambrel::cross {
namespace {

using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;

// Waits for `pid`; the exit code, or -1 when it did not exit normally.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ExpectSameStream(const char* stream, const std::string& on_linux,
                      const std::string& on_windows, Output output) {
  if (on_windows == on_linux) return;
  if (output == Output::kConsoleLines && on_windows == WithCarriageReturns(on_linux)) return;
  const std::string wanted =
      output == Output::kConsoleLines ? WithCarriageReturns(on_linux) : on_linux;
  // Whole streams only while short: a dump runs to many kilobytes.
  constexpr size_t kShown = 2000;
  ADD_FAILURE() << stream << " differs between Linux and Windows"
                << (output == Output::kConsoleLines ? " (CR LF line ends allowed on Windows)"
                                                    : " (the same bytes required)")
                << ": " << DescribeDifference(wanted, on_windows) << "\nLinux:\n"
                << ::testing::PrintToString(on_linux.substr(0, kShown)) << "\nWindows:\n"
                << ::testing::PrintToString(on_windows.substr(0, kShown));
}

}  // namespace

std::string_view SystemName(System system) {
  return system == System::kLinux ? "Linux" : "Windows";
}

std::string BinFolder(System system) {
  if (system == System::kWindows) return TAMBREL_WINDOWS_BIN;
  return std::filesystem::path(TAMBREL_CLEAN_TOOL).parent_path().string();
}

std::string ToolFileName(System system, Tool tool) {
  std::string name = tool == Tool::kClean ? "tambrel-clean" : "tambrel-packet";
  if (system == System::kWindows) name += ".exe";
  return name;
}

std::string ToolPath(System system, Tool tool) {
  return (std::filesystem::path(BinFolder(system)) / ToolFileName(system, tool)).string();
}

namespace {

ToolRun RunOnce(System system, const std::string& program, const std::vector<std::string>& args,
                const std::string& folder) {
  // Wine would only say so in a message of its own.
  if (!std::filesystem::is_regular_file(program)) {
    ADD_FAILURE() << SystemName(system) << " program " << program << " is missing";
    return {};
  }
  TempFolder streams;
  const std::string out_path = streams.Join("stdout");
  const std::string err_path = streams.Join("stderr");

  std::vector<std::string> command;
  if (system == System::kWindows) command.push_back("wine");
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << command[0] << ": " << std::strerror(spawned);
    return {};
  }
  ToolRun run;
  run.exit_code = WaitFor(pid);
  run.out = ReadBytes(out_path);
  run.err = ReadBytes(err_path);
  EXPECT_NE(run.exit_code, -1) << SystemName(system) << " " << program << " did not exit";
  return run;
}

// Runs made once more by RunProgramIn.
int wine_start_reruns = 0;

}  // namespace

// Wine's own marks of a Windows program it could not start, as seen here
// under Wine 8.0 with WINEDEBUG=-all; none of them is ours to give.
// - A process that fails to initialize before any of its code runs ends
//   with no output and the low byte of the loader's status: 53 when a DLL
//   cannot be found (0xC0000135), 66 when one fails to initialize
//   (0xC0000142). Our programs end with 0, 1, 2, 3 or 128 plus a signal's
//   number, and a crash ends with its exception's low byte (5 for an access
//   violation, 0xC0000005), never 53 or 66.
// - A file that Wine cannot load as a program goes to its start.exe, which
//   says so on standard output and ends with 1 (an executable that cannot
//   be loaded adds "ShellExecuteEx failed: Internal error.").
// - Once in a full test run, a convert ended with 1 and no output at all,
//   in a fraction of the time the program takes, and ran as it should when
//   run again. Our programs never fail without a word on standard error
//   (tambrel-packet, tambrel-clean), and a second silent failure stands, so
//   a failure of ours that is silent every time is still seen.
bool IsWineStartFailure(const ToolRun& run) {
  constexpr std::string_view kStartLine =
      "Application could not be started, or no application associated with the specified file.";
  if (!run.err.empty()) return false;
  if (run.out.empty()) return run.exit_code == 53 || run.exit_code == 66 || run.exit_code == 1;
  return run.exit_code == 1 && run.out.starts_with(kStartLine);
}

int WineStartReruns() { return wine_start_reruns; }

ToolRun RunProgramIn(System system, const std::string& program,
                     const std::vector<std::string>& args, const std::string& folder) {
  ToolRun run = RunOnce(system, program, args, folder);
  // Wine fails now and then to start a program (once in a few hundred
  // starts), which says nothing of the program: such a run is made once
  // more, and a second failure stands. Any other end, a crash of our own
  // included, is the program's and is compared as it is.
  if (system == System::kWindows && IsWineStartFailure(run)) {
    std::string command = program;
    for (const std::string& arg : args) command += " " + arg;
    const std::string note = "wine could not start " + command + " (exit code " +
                             std::to_string(run.exit_code) + ", standard output " +
                             ::testing::PrintToString(run.out.substr(0, 200)) + ")";
    std::cerr << "note: " << note << "; running it once more\n";
    ::testing::Test::RecordProperty("wine_rerun_" + std::to_string(++wine_start_reruns), note);
    run = RunOnce(system, program, args, folder);
  }
  return run;
}

std::string WithCarriageReturns(std::string_view linux_text) {
  std::string text;
  text.reserve(linux_text.size() + linux_text.size() / 16);
  for (const char c : linux_text) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  return text;
}

std::string DescribeDifference(std::string_view a, std::string_view b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(at) + ": " +
         ::tambrel::testing::Hex(a.substr(at, 16)) + " vs " +
         ::tambrel::testing::Hex(b.substr(at, 16));
}

void ExpectSameRun(const ToolRun& on_linux, const ToolRun& on_windows, Output output) {
  EXPECT_EQ(on_windows.exit_code, on_linux.exit_code) << "exit codes";
  ExpectSameStream("standard output", on_linux.out, on_windows.out, output);
  ExpectSameStream("standard error", on_linux.err, on_windows.err, Output::kConsoleLines);
}

}  // namespace tambrel::cross
