#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "packet/TextEncoding.h"

namespace tambrel::packet::xml {

// Text-level pieces of the XML form: the encoding declaration, positions for
// error reports, escaping and names.

// The `encoding` pseudo-attribute of the XML declaration that starts `bytes`
// (after optional white space), with the byte offset of its value. Nothing
// when there is no declaration or the declaration names no encoding.
struct DeclaredEncoding {
  std::string name;
  size_t offset = 0;
};
std::optional<DeclaredEncoding> FindDeclaredEncoding(std::string_view bytes);

// How the bytes of a file are to be read, told by its declared encoding.
enum class EncodingRule {
  kUtf8,         // must be valid UTF-8
  kWindows1252,  // converted to UTF-8 before parsing
  kUnsupported,
};
EncodingRule RuleForEncoding(std::string_view name);

// Line and column (both from 1) of byte `offset` of UTF-8 `text`. Columns
// count characters; CR LF, LF and a lone CR each end a line. An offset past
// the end is taken as the end.
struct TextPosition {
  int line = 1;
  int column = 1;
};
TextPosition PositionAt(std::string_view text, size_t offset);

// Appends `text` (valid UTF-8) to `out` escaped for a double-quoted attribute
// value: & < > " as entities; CR, LF, TAB and every other control character
// below 0x20 as three-digit decimal references (&#013;), so that values
// survive attribute-value normalisation; U+FFFE and U+FFFF as references.
// The text ends at its first NUL, as a string of the binary form does.
void AppendEscaped(std::string& out, std::string_view text);


// True when `text` is valid UTF-8 and matches the XML 1.0 Name production.
bool IsXmlName(std::string_view text);

// At most `max_chars` characters of `text`, with "..." appended when cut:
// keeps error messages short when a value is a whole memo.
std::string Abbreviate(std::string_view text, size_t max_chars = 40);

// Abbreviate(text) in single quotes, as messages name values and names.
std::string Quoted(std::string_view text);

}  // namespace tambrel::packet::xml
