#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "packet/TextEncoding.h"

namespace tambrel::packet::xml {

// Text-level pieces of the XML form: the encoding declaration, positions for
// error reports, the markup checks the parser leaves to us, escaping and
// names.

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

// A defect of well-formed XML `text` (as the parser accepted it) that the
// parser lets pass: the reader refuses each rather than keep it as text or
// expand it. `offset` is that of its first character. Found, in document
// order:
//  - a '&' that is not one of &amp; &lt; &gt; &quot; &apos; or a well-formed
//    decimal or hexadecimal character reference: an undefined entity, a
//    malformed reference or a lone '&';
//  - a character reference to NUL, to a surrogate (U+D800..U+DFFF, which
//    no XML text can hold), or past U+10FFFF;
//  - text other than white space before or after the root element;
//  - a DOCTYPE with an internal subset, naming an external DTD, or after the
//    root element. A bare <!DOCTYPE name> declares nothing and passes.
// Comments, CDATA sections and processing instructions are skipped whole.
struct MarkupDefect {
  size_t offset = 0;
  std::string reason;
};
std::optional<MarkupDefect> FindMarkupDefect(std::string_view text);

// What keeps `text` from being written as an attribute value that reads back
// byte for byte, or empty when nothing does. XML carries every character but
// NUL, which it cannot hold even as a character reference, so a NUL anywhere
// (not only at the end) is refused rather than cut off. An unpaired
// surrogate (kept by wide text in memory, TextEncoding.h) has no XML
// character either, and other text that is not valid UTF-8 is refused too.
// The reason reads after a subject: "holds a NUL character (character 4),
// which XML cannot carry", "holds an unpaired surrogate (character 2),
// which XML cannot carry".
std::string UnwritableTextReason(std::string_view text);

// Appends `text` to `out` escaped for a double-quoted attribute value: & < > "
// as entities; CR, LF, TAB and every other control character U+0001..U+001F
// as three-digit decimal references (&#013;), so that values survive
// attribute-value normalisation; U+FFFE and U+FFFF as references. Everything
// else is copied as it is, so the reader gives back exactly `text`. Returns
// false, appending nothing, when UnwritableTextReason(text) is not empty.
[[nodiscard]] bool AppendEscaped(std::string& out, std::string_view text);

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at byte `at` of `text` (as FirstInvalidUtf8 takes them: no overlong
// form, no surrogate, nothing past U+10FFFF), or 0 when there is none there.
inline size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto follows = [&](size_t i, unsigned char low, unsigned char high) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const unsigned char lead = byte(at);
  if (lead >= 0xC2 && lead <= 0xDF) return follows(at + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xBF) &&
                   follows(at + 3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// True when `text` is valid UTF-8 and matches the XML 1.0 Name production.
bool IsXmlName(std::string_view text);

// At most `max_chars` characters of `text`, with "..." appended when cut:
// keeps error messages short when a value is a whole memo.
std::string Abbreviate(std::string_view text, size_t max_chars = 40);

// Abbreviate(text) in single quotes, as messages name values and names.
std::string Quoted(std::string_view text);

}  // namespace tambrel::packet::xml
