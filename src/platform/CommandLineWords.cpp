#include "platform/CommandLineWords.h"

namespace tambrel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program's name, from `*at` on; leaves `*at` just past it.
CommandLineWord ProgramName(std::string_view line, size_t* at) {
  CommandLineWord name;
  if (line[*at] == '"') {
    name.quoted = true;
    const size_t close = line.find('"', *at + 1);
    const size_t end = close == std::string_view::npos ? line.size() : close;
    name.text.assign(line.substr(*at + 1, end - *at - 1));
    // The next word starts right after the closing quote, blank or not.
    *at = close == std::string_view::npos ? line.size() : close + 1;
    return name;
  }
  size_t end = *at;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  name.text.assign(line.substr(*at, end - *at));
  *at = end;
  return name;
}

// One argument starting at `*at` (not a blank); leaves `*at` past it.
CommandLineWord Argument(std::string_view line, size_t* at) {
  CommandLineWord word;
  bool in_quotes = false;
  size_t i = *at;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        word.text.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word.text.push_back('"');
          ++i;
        }
        // An even run leaves the quote to act as a quote.
      } else {
        word.text.append(backslashes, '\\');
      }
    } else if (c == '"') {
      word.quoted = true;
      if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
        word.text.push_back('"');
        in_quotes = false;
        i += 2;
      } else {
        in_quotes = !in_quotes;
        ++i;
      }
    } else if (IsBlank(c) && !in_quotes) {
      break;
    } else {
      word.text.push_back(c);
      ++i;
    }
  }
  *at = i;
  return word;
}

}  // namespace

std::vector<CommandLineWord> SplitWindowsCommandLine(std::string_view line) {
  std::vector<CommandLineWord> words;
  if (line.empty()) return words;
  size_t at = 0;
  words.push_back(ProgramName(line, &at));
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    words.push_back(Argument(line, &at));
  }
  return words;
}

}  // namespace tambrel
