// The built program takes no command line: toolkit options given to it
// change nothing. It runs as a subprocess on the platform the environment
// names (offscreen, as for every window test) and is ended by a terminate
// signal, which it answers by ending cleanly.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Whether process `pid` catches `signal_number`: its handlers are then in
// place. Read from the process's status as the system reports it.
bool CatchesSignal(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    return (caught >> (signal_number - 1)) & 1u;
  }
  return false;
}

// Waits for `pid` to end by itself. Returns its exit code, -1 when a signal
// ended it, or nullopt (after killing it) when it was still running at the
// end of the patience.
std::optional<int> WaitForEnd(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  WaitForProgram(pid);
  return std::nullopt;
}

TEST(ProgramCommandLine, ToolkitOptionsChangeNothing) {
  // The platform comes from the environment alone.
  ASSERT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  TempFolder folder;
  const std::string out = folder.Join("stdout");
  const std::string err = folder.Join("stderr");
  const pid_t pid = StartProgram(TAMBREL_PROGRAM,
                                 {"-platform", "no-such-platform", "-reverse", "-style", "Fusion"},
                                 out, err);
  ASSERT_GT(pid, 0);

  // Running: its stop handlers are installed, which happens only once the
  // application object stands on its platform.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      FAIL() << "the program ended at start (exit code "
             << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "): " << ReadBytes(err);
    }
    ready = CatchesSignal(pid, SIGTERM);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ready) {
    kill(pid, SIGKILL);
    WaitForProgram(pid);
    FAIL() << "the program never installed its stop handlers: " << ReadBytes(err);
  }

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::optional<int> code = WaitForEnd(pid);
  ASSERT_TRUE(code.has_value()) << "the program did not end on a terminate signal";
  EXPECT_EQ(*code, 128 + SIGTERM);
  EXPECT_EQ(ReadBytes(err).find("no-such-platform"), std::string::npos) << ReadBytes(err);
}

}  // namespace
}  // namespace tambrel::testing
