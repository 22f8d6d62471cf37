#pragma once

// Windows command lines and how they split, shared by the test of our own
// split and the test that holds the system's split to the same texts.

#include <string>
#include <vector>

#include "platform/CommandLineWords.h"

namespace tambrel::testing {

struct CommandLineSplitCase {
  std::string line;  // UTF-8
  std::vector<CommandLineWord> words;
};

inline const std::vector<CommandLineSplitCase>& CommandLineSplitCases() {
  static const std::vector<CommandLineSplitCase> cases = {
      {"p a", {{"p", false}, {"a", false}}},
      {"p   a   ", {{"p", false}, {"a", false}}},
      // Leading blanks: the program's name is empty.
      {" a b", {{"", false}, {"a", false}, {"b", false}}},
      {"\tx y", {{"", false}, {"x", false}, {"y", false}}},
      // A quoted name ends at its closing quote, blank or not, and takes no escapes.
      {"\"p q\"r s", {{"p q", true}, {"r", false}, {"s", false}}},
      {"\"p q", {{"p q", true}}},
      {"p\\\"q r", {{"p\\\"q", false}, {"r", false}}},
      // Two quotes inside a quoted stretch: a quote, and the stretch ends.
      {"p \"a\"\"b\" c", {{"p", false}, {"a\"b c", true}}},
      {"p \"a\"\"\"b\" c", {{"p", false}, {"a\"b", true}, {"c", false}}},
      {"p \"\"\" c", {{"p", false}, {"\"", true}, {"c", false}}},
      {"p \"\"\"\" c", {{"p", false}, {"\" c", true}}},
      {"p a\"\"b c", {{"p", false}, {"ab", true}, {"c", false}}},
      {"p \"\" x", {{"p", false}, {"", true}, {"x", false}}},
      {"p \"a", {{"p", false}, {"a", true}}},
      // Backslashes escape only before a quote.
      {"p \\\\\"a b\" c", {{"p", false}, {"\\a b", true}, {"c", false}}},
      {"p \\\\\\\"a b\" c", {{"p", false}, {"\\\"a", false}, {"b c", true}}},
      {"p a\\\\b c\\", {{"p", false}, {"a\\\\b", false}, {"c\\", false}}},
      // Only blanks and tabs separate.
      {"p a\nb\vc", {{"p", false}, {"a\nb\vc", false}}},
      // Quotes anywhere in a pattern make it quoted; an escaped one does not.
      {"t.exe Data\\*.kxd \"Data\\*.kxd\" Da\"ta\\*.k\"xd \\\"*.kxd",
       {{"t.exe", false},
        {"Data\\*.kxd", false},
        {"Data\\*.kxd", true},
        {"Data\\*.kxd", true},
        {"\"*.kxd", false}}},
      {"p \"A\xC3\xA7\xC3\xA3o\\*.kxd\" \xC3\xA7* \"\xE6\x97\xA5 \xE6\x9C\xAC\"",
       {{"p", false},
        {"A\xC3\xA7\xC3\xA3o\\*.kxd", true},
        {"\xC3\xA7*", false},
        {"\xE6\x97\xA5 \xE6\x9C\xAC", true}}},
  };
  return cases;
}

}  // namespace tambrel::testing
