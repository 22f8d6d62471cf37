#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/StopRequest.h"
#include "platform/StopSignals.h"

namespace tambrel {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Calls a signal breaks into are resumed: the clean stops where it
  // checks the request, never in the middle of a file call.
  action.sa_flags = SA_RESTART;
  for (int signal_number : kStopSignals) {
    if (::sigaction(signal_number, &action, nullptr) != 0) return ErrnoFailure("sigaction");
  }
  return Status::Ok();
}

int StopSignalWakeDescriptor() { return wake_pipe[0]; }

const char* StopSignalName(int reason) {
  switch (reason) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a stop request";
  }
}

}  // namespace tambrel
