#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "base/StopRequest.h"
#include "platform/StopSignals.h"

namespace tambrel {
namespace {

struct Handling {
  int signal_number;
  bool stops;  // a stop request; otherwise ignored
};

constexpr Handling kHandling[] = {
    {SIGINT, true},
    {SIGTERM, true},
    {SIGHUP, true},
    // Although its default also writes a core: a user who presses Ctrl-\ in
    // the middle of a clean wants the program gone, not the template left
    // under the file's name with the data in FILE.bkp.
    {SIGQUIT, true},
    // Their default ends the program at the write that raised them, in the
    // middle of a clean. Ignored, the write fails instead (EFBIG past the
    // file-size limit, EPIPE on a pipe nobody reads), and that failure takes
    // the path of a full disk: the file is put back and the reason reported.
    {SIGXFSZ, false},
    {SIGPIPE, false},
};

// Both ends of the pipe that wakes an event loop; written only by the handler.
int wake_pipe[2] = {-1, -1};

void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  RequestStop(signal_number);
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    // Full pipe: a wake-up is pending already, which is all this is for.
    (void)!::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

Status ErrnoFailure(const char* what) {
  return Status::IOError(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Status InstallStopSignalHandlers() {
  if (wake_pipe[0] < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return ErrnoFailure("pipe");
    wake_pipe[0] = ends[0];
    wake_pipe[1] = ends[1];
  }
  struct sigaction stop;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  // Calls a signal breaks into are resumed: the clean stops where it
  // checks the request, never in the middle of a file call.
  stop.sa_flags = SA_RESTART;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  struct sigaction earlier[std::size(kHandling)];
  size_t changed = 0;
  for (; changed < std::size(kHandling); ++changed) {
    const Handling& handling = kHandling[changed];
    if (::sigaction(handling.signal_number, handling.stops ? &stop : &ignore,
                    &earlier[changed]) != 0) {
      break;
    }
  }
  if (changed == std::size(kHandling)) return Status::Ok();
  // Half installed, an interrupt would stop a clean that a quit still
  // kills: the caller is told the earlier handling stays, so all of it does.
  const Status failed = ErrnoFailure("sigaction");
  while (changed > 0) {
    --changed;
    ::sigaction(kHandling[changed].signal_number, &earlier[changed], nullptr);
  }
  return failed;
}

void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

int StopSignalWakeDescriptor() { return wake_pipe[0]; }

const char* StopSignalName(int reason) {
  switch (reason) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a stop request";
  }
}

}  // namespace tambrel
