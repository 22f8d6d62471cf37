#pragma once

#include "base/Status.h"

namespace tambrel {

// Turns the requests to end the program that a terminal, a session or
// another process sends (interrupt, terminate, hang-up) into a stop request
// (base/StopRequest.h) instead of an immediate end, so that a clean under
// way can put the user's file back first. The program then ends by itself,
// with ExitStatusForStop(). On failure the earlier handling stays.
// On Windows the requests are the console's control events: Ctrl-C is
// SIGINT (2), Ctrl-Break SIGBREAK (21), and closing the console, logging off
// or shutting down count as SIGTERM (15); the system may still end the
// process a few seconds after those last ones.
Status InstallStopSignalHandlers();

// A descriptor that becomes readable when a stop request arrives through
// those signals, for an event loop that must wake up to end the program;
// -1 before InstallStopSignalHandlers() has succeeded, and always on
// Windows, where no event loop waits on one. Reading it drains it.
int StopSignalWakeDescriptor();

// The exit status of a program that ends on the stop request `reason`:
// 128 plus the signal's number, as a shell reports a process the signal
// ended.
inline int ExitStatusForStop(int reason) { return 128 + reason; }

// A short name of the stop request `reason` for messages ("SIGINT" on
// Linux, "Ctrl-C" on Windows).
const char* StopSignalName(int reason);

}  // namespace tambrel
