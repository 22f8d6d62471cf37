#pragma once

#include "base/Status.h"

namespace tambrel {

// Turns the requests to end the program that a terminal, a session or
// another process sends (interrupt, quit, terminate, hang-up: SIGINT,
// SIGQUIT, SIGTERM, SIGHUP) into a stop request (base/StopRequest.h)
// instead of an immediate end, so that a clean under way can put the user's
// file back first. The program then ends by itself, with
// ExitStatusForStop(); SIGQUIT writes no core.
// It also ignores SIGXFSZ and SIGPIPE from then on, so that neither ends the
// program in the middle of a write: a write past the file-size limit
// (RLIMIT_FSIZE, `ulimit -f`) fails with EFBIG ("File too large") and one to
// a pipe or socket nobody reads any more with EPIPE ("Broken pipe"), and the
// caller handles them as any failed write: a clean puts the file back and
// reports the reason, a program whose standard output is lost says so in its
// exit status. Programs started from this one inherit the two as ignored.
// On failure the earlier handling of all six stays.
// On Windows the requests are the console's control events: Ctrl-C is
// SIGINT (2), Ctrl-Break SIGBREAK (21), and closing the console, logging off
// or shutting down count as SIGTERM (15); the system may still end the
// process a few seconds after those last ones. There is no quit, file-size
// or pipe signal there: such writes fail as they are.
Status InstallStopSignalHandlers();

// Makes a write past the file-size limit (`ulimit -f`) fail with EFBIG, as
// any failed write does, instead of ending the program with SIGXFSZ, for a
// program that writes files but installs no stop handlers. Does nothing on
// Windows, which has no such signal.
void IgnoreFileSizeLimitSignal();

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
