#include "cross/ToolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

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

ToolRun RunProgramIn(System system, const std::string& program,
                     const std::vector<std::string>& args, const std::string& folder) {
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

std::string WithCarriageReturns(std::string_view linux_text) {
  std::string text;
  text.reserve(linux_text.size() + linux_text.size() / 16);
  for (const char c : linux_text) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  return text;
}

void ExpectSameRun(const ToolRun& on_linux, const ToolRun& on_windows) {
  EXPECT_EQ(on_windows.exit_code, on_linux.exit_code);
  EXPECT_EQ(on_windows.out, WithCarriageReturns(on_linux.out)) << "standard output";
  EXPECT_EQ(on_windows.err, WithCarriageReturns(on_linux.err)) << "standard error";
}

}  // namespace tambrel::cross
