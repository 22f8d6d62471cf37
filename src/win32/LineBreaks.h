#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tambrel::win32 {

// The break this module adds to a text: a carriage return and a line feed,
// which the system's text drawing takes as one line break. The texts the
// program shows break their own lines with a bare line feed, so the added
// breaks can be told from theirs.
inline constexpr std::wstring_view kAddedLineBreak = L"\r\n";

// The width, in pixels, that `text` takes on one line.
using TextWidth = std::function<int(std::wstring_view text)>;

// `text` with kAddedLineBreak inserted wherever one of its lines (the text
// between its own line feeds) is wider than `max_width`, so that every line
// fits: each break goes after the last blank, backslash or slash of the part
// that fits (the blank ends the line it follows), and where the part that
// fits holds none of them, after its last character. A line keeps at least
// one character, even one wider than `max_width`, and a break never parts
// the two halves of a character beyond the 16-bit plane. Nothing of `text`
// is removed or changed: taking the added breaks out gives it back.
// `width_of` must not shrink as its text grows.
std::wstring BreakLongLines(std::wstring_view text, int max_width, const TextWidth& width_of);

}  // namespace tambrel::win32
