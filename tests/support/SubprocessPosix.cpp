// StartProgram and WaitForProgram over posix_spawn and waitpid.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/Subprocess.h"

// Starts a child process with its three standard streams redirected and later collects its exit
// code. StartProgram describes the redirections as file actions, which posix_spawn carries out in
// the child, so the test's own streams stay as they are. The process id it returns is good for one
// WaitForProgram, because waitpid reaps the child.
extern char** environ;

namespace tambrel::testing {

ProcessHandle StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& out_path, const std::string& err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  return pid;
}

int WaitForProgram(ProcessHandle pid) {
  if (pid < 0) return -1;
  int status = 0;
  // A signal handled by the test process can interrupt the wait, which is then taken up again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tambrel::testing
