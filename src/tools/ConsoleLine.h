#pragma once

#include <string>
#include <string_view>

namespace tambrel::tools {

// `text` made safe to print as part of one line of a report: every control
// character (U+0000..U+001F, U+007F and, in UTF-8, U+0080..U+009F) becomes
// \xNN with two uppercase hex digits (\x0A for a line feed, \xC2\x9B for
// U+009B), so a file name can neither split the line nor drive the
// terminal. Everything else, backslashes included, is kept as it is.
std::string OneLine(std::string_view text);

}  // namespace tambrel::tools
