#pragma once

#include <string>
#include <vector>

namespace tambrel {

// The program's arguments after its own name, as UTF-8 text.
//
// On Linux, `argv` as given: arguments are bytes passed through, and the
// shell has already expanded any wildcards.
//
// On Windows, `argv` is in the ANSI code page, which cannot spell most
// names, so the arguments are taken from the wide command line instead and
// converted; and since no Windows shell expands wildcards, `*` and `?` in
// unquoted file arguments are expanded here (ExpandWildcardArguments has
// the rules). Should the wide command line fail to convert, `argv` is used
// as it is, unexpanded.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace tambrel
