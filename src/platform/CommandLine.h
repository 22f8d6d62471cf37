#pragma once

#include <string>
#include <vector>

namespace tambrel {

// The program's arguments after its own name, as UTF-8 text: `argv` as given
// on Linux, where arguments are bytes passed through. On Windows `argv` is in
// the ANSI code page, which cannot spell most names, so the arguments are
// taken from the wide command line instead and converted; should that fail,
// `argv` is used as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace tambrel
