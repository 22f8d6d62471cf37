#pragma once

namespace tambrel {

// True when standard error is a terminal a person watches (a console
// window on Windows), false for a file, a pipe or the null device, so a
// program draws live progress only where it is seen and never into a log.
bool StandardErrorIsTerminal();

}  // namespace tambrel
