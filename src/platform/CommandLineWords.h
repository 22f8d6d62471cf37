#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tambrel {

// One word of a Windows command line as the program receives it, and
// whether double quotes took part in it. A user quotes to have the text
// taken as typed, so a quoted word's wildcards stay as they are.
struct CommandLineWord {
  std::string text;
  bool quoted = false;

  bool operator==(const CommandLineWord&) const = default;
};

// Splits a Windows command line (UTF-8) into words by the rules of
// CommandLineToArgvW: the first word is the program's name, which ends at
// its closing double quote when it starts with one and at the first blank or
// tab otherwise, and takes no escapes. The other words are separated by
// blanks and tabs outside double quotes; a double quote starts or ends a
// quoted stretch, two in a row inside one give a double quote and end it;
// 2n backslashes before a double quote give n backslashes and 2n+1 give n
// and a literal double quote; other backslashes are themselves. An empty
// line gives no words. Only ASCII characters are looked at, so UTF-8 text
// passes through whole.
std::vector<CommandLineWord> SplitWindowsCommandLine(std::string_view line);

}  // namespace tambrel
