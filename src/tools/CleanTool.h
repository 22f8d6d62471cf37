#pragma once

#include <ostream>
#include <span>
#include <string>

#include "platform/FileSystem.h"

namespace tambrel::tools {

// Runs tambrel-clean with the arguments that follow the program name (see
// kCleanHelp). Report lines go to `out` and `err` and are flushed one by
// one; the progress line goes to `err`, and only when `err_is_terminal`.
// Returns the exit status: 0 every file cleaned (or would be), 1 any not,
// 2 a wrong command line, 128+N when stop request N ended it.
int RunCleanTool(FileSystem& fs, std::span<const std::string> args, std::ostream& out,
                 std::ostream& err, bool err_is_terminal);

extern const char kCleanUsage[];
extern const char kCleanHelp[];  // follows the usage in --help

}  // namespace tambrel::tools
