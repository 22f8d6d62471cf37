#include "win32/LineBreaks.h"

#include <cstddef>

namespace tambrel::win32 {
namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Where a line may end when it is too wide: after a blank, or after a
// folder separator, so a path breaks between its folders.
bool MayBreakAfter(wchar_t c) { return c == L' ' || c == L'\\' || c == L'/'; }

// The length of the longest start of `line` that is at most `max_width`
// wide; the widths only grow with the length, so a binary search finds it.
size_t FittingLength(std::wstring_view line, int max_width, const TextWidth& width_of) {
  size_t fits = 0;
  size_t too_long = line.size() + 1;
  while (too_long - fits > 1) {
    const size_t middle = fits + (too_long - fits) / 2;
    if (width_of(line.substr(0, middle)) <= max_width) {
      fits = middle;
    } else {
      too_long = middle;
    }
  }
  return fits;
}

// Where the first line of `line`, which is too wide, ends.
size_t FirstLineLength(std::wstring_view line, int max_width, const TextWidth& width_of) {
  size_t fits = FittingLength(line, max_width, width_of);
  // A blank right after the part that fits may end it: the system draws no
  // blank at the end of a line.
  if (fits < line.size() && line[fits] == L' ') return fits + 1;
  for (size_t end = fits; end > 0; --end) {
    if (MayBreakAfter(line[end - 1])) return end;
  }
  if (fits > 0 && IsHighSurrogate(line[fits - 1])) --fits;
  if (fits == 0) fits = IsHighSurrogate(line[0]) && line.size() > 1 ? 2 : 1;
  return fits;
}

void AppendBrokenLine(std::wstring_view line, int max_width, const TextWidth& width_of,
                      std::wstring* out) {
  while (!line.empty() && width_of(line) > max_width) {
    const size_t length = FirstLineLength(line, max_width, width_of);
    if (length >= line.size()) break;
    out->append(line.substr(0, length));
    out->append(kAddedLineBreak);
    line.remove_prefix(length);
  }
  out->append(line);
}

}  // namespace

std::wstring BreakLongLines(std::wstring_view text, int max_width, const TextWidth& width_of) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (;;) {
    const size_t end = text.find(L'\n');
    AppendBrokenLine(text.substr(0, end), max_width, width_of, &out);
    if (end == std::wstring_view::npos) return out;
    out.push_back(L'\n');
    text.remove_prefix(end + 1);
  }
}

}  // namespace tambrel::win32
