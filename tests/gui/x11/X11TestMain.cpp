// The tests of what the X11 platform gets from the program's windows. They
// need a real X server, so this program starts one of its own (Xvfb, on a
// display it picks), puts the program's application object on it through
// the xcb platform and stops the server at the end. Where no server can be
// started every test is skipped, saying why, unless the environment says
// TAMBREL_X11_TESTS_REQUIRED=1: then the program fails at once with the reason.
//
// The display has the dots per inch TAMBREL_TEST_DPI names (96 without it),
// set as a desktop sets them for its programs: the X resource Xft.dpi, which
// the toolkit reads, beside the server's own screen size. A run that shows
// the window without its font names a missing file in TAMBREL_TEST_FONT_FILE.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "gui/FormFonts.h"
#include "gui/TApplication.h"
#include "gui/WindowCaptions.h"
#include "gui/x11/VirtualDisplay.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel::testing {
namespace {

constexpr auto kServerStartLimit = std::chrono::seconds(20);

std::string no_display_reason;
std::string xprop_program;

// The first executable `name` in the folders of PATH, or empty.
std::string FindProgram(std::string_view name) {
  const char* const path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = std::string(folder) + "/" + std::string(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};

void StopXServer(const XServer& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  while (waitpid(server.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The dots per inch the display is to have.
std::string DisplayDpi() {
  const char* dpi = std::getenv("TAMBREL_TEST_DPI");
  return dpi != nullptr && *dpi != '\0' ? dpi : "96";
}

// Starts Xvfb, which picks a free display and writes its number to a pipe.
// On failure, says why in `reason` and returns no server. The server keeps
// what clients set on it after they leave (-noreset): the resources are set
// by a client of their own before the program connects.
XServer StartXServer(std::string* reason) {
  const std::string dpi = DisplayDpi();
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    *reason = "no X server: Xvfb is not installed (scripts/setup-tests installs xvfb)";
    return {};
  }
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    *reason = "no X server: cannot make a pipe for Xvfb's display number";
    return {};
  }
  // Everything the child needs is made before fork: it only execs.
  const std::string display_fd = std::to_string(pipe_ends[1]);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The server must not outlive this program, even when a time limit
    // kills it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    close(pipe_ends[0]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", display_fd.c_str(), "-screen", "0", "1024x768x24",
          "-dpi", dpi.c_str(), "-noreset", "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  if (pid < 0) {
    close(pipe_ends[0]);
    *reason = "no X server: cannot start Xvfb";
    return {};
  }

  XServer server{pid, ":"};
  const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
  bool complete = false;
  while (!complete) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{pipe_ends[0], POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c = 0;
    const ssize_t got = read(pipe_ends[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (c == '\n') {
      complete = true;
    } else {
      server.display += c;
    }
  }
  close(pipe_ends[0]);
  if (!complete || server.display.size() < 2) {
    StopXServer(server);
    *reason = "no X server: Xvfb reported no display within " +
              std::to_string(kServerStartLimit.count()) + " s";
    return {};
  }
  return server;
}

// Gives the display the resource Xft.dpi, through xprop on DISPLAY, as a
// desktop's settings do. On failure, says why in `reason`.
bool SetDisplayDpi(std::string* reason) {
  TempFolder folder;
  const ProgramRun run = RunProgram(xprop_program,
                                    {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                     "RESOURCE_MANAGER", "Xft.dpi:\t" + DisplayDpi() + "\n"},
                                    folder.path());
  if (run.exit_code == 0) return true;
  *reason = "no X server: xprop could not set Xft.dpi: " + run.err;
  return false;
}

// Skips every test, saying why: without the display, a test would see
// another platform at another dpi than its run names.
class SkipEverything : public ::testing::Environment {
 public:
  explicit SkipEverything(std::string reason) : reason_(std::move(reason)) {}
  void SetUp() override { GTEST_SKIP() << reason_; }

 private:
  std::string reason_;
};

}  // namespace

const std::string& NoDisplayReason() { return no_display_reason; }
const std::string& XpropProgram() { return xprop_program; }

}  // namespace tambrel::testing

namespace tambrel::testing {
INSTANTIATE_TEST_SUITE_P(X11, WindowCaptions, ::testing::Values("xcb"));
}  // namespace tambrel::testing

int main(int argc, char** argv) {
  using namespace tambrel::testing;
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no server and no application.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  XServer server;
  xprop_program = FindProgram("xprop");
  if (xprop_program.empty()) {
    no_display_reason = "xprop is not installed (scripts/setup-tests installs x11-utils)";
  } else {
    server = StartXServer(&no_display_reason);
  }
  if (server.pid > 0) {
    setenv("DISPLAY", server.display.c_str(), 1);
    if (!SetDisplayDpi(&no_display_reason)) {
      StopXServer(server);
      server = XServer();
    }
  }
  // The test command installs the X server and xprop first, so there a
  // missing one is a fault of the set-up to report, not a reason to skip.
  const char* required = std::getenv("TAMBREL_X11_TESTS_REQUIRED");
  if (server.pid <= 0 && required != nullptr && std::string_view(required) == "1") {
    std::fprintf(stderr, "X11 tests required (TAMBREL_X11_TESTS_REQUIRED=1), but %s\n",
                 no_display_reason.c_str());
    return 1;
  }
  if (server.pid > 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    // The tests are skipped, but their fixtures still need an application.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::AddGlobalTestEnvironment(new SkipEverything(no_display_reason));
  }

  int result = 0;
  {
    tambrel::gui::TApplication application(argc > 0 ? argv[0] : "tambrel_gui_x11_tests");
    // The first load is the one that counts.
    if (const char* font_file = std::getenv("TAMBREL_TEST_FONT_FILE")) {
      tambrel::gui::LoadFormFonts(QString::fromLocal8Bit(font_file));
    }
    result = RUN_ALL_TESTS();
  }
  StopXServer(server);
  return result;
}
