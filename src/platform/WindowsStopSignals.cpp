// The console's control events are Windows' counterpart of the stop signals:
// the system calls the handler on a thread of its own, which records a stop
// request and tells the system the event was handled, so the program goes on
// to its next safe point and ends by itself.

#include <windows.h>

#include <csignal>

#include "base/StopRequest.h"
#include "platform/StopSignals.h"

namespace tambrel {
namespace {

// The C runtime's numbers: SIGINT is 2 as on Linux; Ctrl-Break keeps its own
// SIGBREAK (21) so that the exit status tells the two keys apart. The other
// events (console closed, log-off, shutdown) end the program like SIGTERM.
constexpr int kBreak = 21;
constexpr int kTerminate = 15;
static_assert(SIGINT == 2 && SIGTERM == kTerminate);
#ifdef SIGBREAK
static_assert(SIGBREAK == kBreak);
#endif

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RequestStop(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      RequestStop(kBreak);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process shortly after this returns for these
      // events; the request lets the clean under way reach a safe point in
      // what time there is.
      RequestStop(kTerminate);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Status InstallStopSignalHandlers() {
  if (::SetConsoleCtrlHandler(OnConsoleControl, TRUE) == 0) {
    return Status::IOError("SetConsoleCtrlHandler failed, error " +
                           std::to_string(::GetLastError()));
  }
  return Status::Ok();
}

void IgnoreFileSizeLimitSignal() {}

// No event loop on Windows waits on a descriptor.
int StopSignalWakeDescriptor() { return -1; }

const char* StopSignalName(int reason) {
  switch (reason) {
    case SIGINT:
      return "Ctrl-C";
    case kBreak:
      return "Ctrl-Break";
    case kTerminate:
      return "the console closing";
    default:
      return "a stop request";
  }
}

}  // namespace tambrel
