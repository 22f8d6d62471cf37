#pragma once

#include <string>

namespace tambrel::testing {

// Why the tests of this program cannot run here; empty when the program has
// started an X server of its own and its application object is on it,
// through the xcb platform.
const std::string& NoDisplayReason();

// The path of xprop, which reads a window's properties back from the server
// as any other client (a window manager) would; empty when there is none.
const std::string& XpropProgram();

}  // namespace tambrel::testing
