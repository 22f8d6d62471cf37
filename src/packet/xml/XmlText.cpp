/*
 * Does the work on raw text around the XML parser: finds the declared encoding, turns byte offsets
 * into line and column, looks for defects in markup the parser has accepted, and escapes values
 * for writing. The functions keep no state between calls and work on byte offsets into UTF-8 text,
 * except the encoding search, which runs on bytes not yet converted. FindMarkupDefect walks the
 * document once and hands each '&' it meets in content or in a quoted value to CheckReference. On
 * the writing side AppendEscaped does the work, and UnwritableTextReason puts into words why it
 * refused a text.
 */
#include "packet/xml/XmlText.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "base/Ascii.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlByteRuns.h"

namespace tambrel::packet::xml {
namespace {

// Decodes the character at `pos` of valid UTF-8 and advances `pos` past it.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  // Nothing here checks bounds or continuation bytes, so the text must have been validated first;
  // otherwise a cut sequence at the end would be read past.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 1;
  char32_t value = lead;
  if (lead >= 0xF0) {
    length = 4, value = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3, value = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2, value = lead & 0x1F;
  }
  // Each continuation byte adds its low six bits. For E2 82 AC the lead leaves 0x02, then 0x82,
  // then 0x20AC.
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (byte(pos + i) & 0x3F);
  pos += length;
  return value;
}

bool InRange(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// The gaps between ranges matter: U+00D7, U+00F7 and U+037E lie inside letter blocks but may not
// start a name.
bool IsNameStartChar(char32_t c) {
  return c == ':' || c == '_' || InRange(c, 'A', 'Z') || InRange(c, 'a', 'z') ||
         InRange(c, 0xC0, 0xD6) || InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) ||
         InRange(c, 0x370, 0x37D) || InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) ||
         InRange(c, 0x2070, 0x218F) || InRange(c, 0x2C00, 0x2FEF) || InRange(c, 0x3001, 0xD7FF) ||
         InRange(c, 0xF900, 0xFDCF) || InRange(c, 0xFDF0, 0xFFFD) || InRange(c, 0x10000, 0xEFFFF);
}

// Digits, '-', '.' and combining marks are taken only after the first character, so "a1" is a name
// and "1a" is not.
bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || InRange(c, '0', '9') || c == 0xB7 ||
         InRange(c, 0x300, 0x36F) || InRange(c, 0x203F, 0x2040);
}

// Positions are counted in size_t but reported as int; a text with more than INT_MAX lines or
// columns reports INT_MAX rather than a wrapped, possibly negative number.
int ClampToInt(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

std::optional<DeclaredEncoding> FindDeclaredEncoding(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size() && IsXmlSpace(bytes[pos])) ++pos;
  if (bytes.substr(pos, 5) != "<?xml") return std::nullopt;
  pos += 5;
  // "<?xml-stylesheet" and the like are other instructions.
  if (pos >= bytes.size() || !(IsXmlSpace(bytes[pos]) || bytes[pos] == '?')) return std::nullopt;
  // The first "?>" bounds the whole search, so nothing in the document body can be mistaken for
  // the encoding.
  const size_t end = bytes.find("?>", pos);
  if (end == std::string_view::npos) return std::nullopt;  // the parser reports it
  const auto skip_space = [&] {
    while (pos < end && IsXmlSpace(bytes[pos])) ++pos;
  };
  // Each pass reads one name="value" pair. In <?xml version="1.0" encoding="UTF-8"?> the first
  // pass steps over version, and the second returns "UTF-8" with offset 30.
  while (true) {
    skip_space();
    if (pos >= end) return std::nullopt;
    const size_t name_start = pos;
    while (pos < end && !IsXmlSpace(bytes[pos]) && bytes[pos] != '=') ++pos;
    const std::string_view name = bytes.substr(name_start, pos - name_start);
    skip_space();
    if (pos >= end || bytes[pos] != '=') return std::nullopt;
    ++pos;
    skip_space();
    if (pos >= end || (bytes[pos] != '"' && bytes[pos] != '\'')) return std::nullopt;
    const char quote = bytes[pos++];
    // The quote is searched in all the bytes, not just up to `end`, so a value left open could
    // find its partner in the body; the check on `close` refuses that.
    const size_t close = bytes.find(quote, pos);
    if (close == std::string_view::npos || close > end) return std::nullopt;
    if (name == "encoding") {
      return DeclaredEncoding{std::string(bytes.substr(pos, close - pos)), pos};
    }
    pos = close + 1;
  }
}

EncodingRule RuleForEncoding(std::string_view name) {
  if (EqualsIgnoringAsciiCase(name, "UTF-8") || EqualsIgnoringAsciiCase(name, "UTF8")) {
    return EncodingRule::kUtf8;
  }
  // ASCII and Latin-1 are read as their superset Windows-1252, as browsers
  // do; the bytes 0x80..0x9F of real Latin-1 files are never controls.
  for (std::string_view latin :
       {"windows-1252", "cp1252", "ISO-8859-1", "ISO_8859-1", "latin1", "US-ASCII", "ASCII"}) {
    if (EqualsIgnoringAsciiCase(name, latin)) return EncodingRule::kWindows1252;
  }
  // The caller has to handle this result: a name that is not listed, an empty one included, is
  // never treated as UTF-8 by default.
  return EncodingRule::kUnsupported;
}

// Scans from the start of the text on each call, so the cost grows with the offset; it suits a
// single error report, not a call per value.
TextPosition PositionAt(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (i == 0 || text[i - 1] != '\r') ++line;  // CR LF was counted at the CR
      column = 1;
    } else if (c == '\r') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // Continuation bytes (10xxxxxx) do not get here, so a character of several bytes advances
      // the column once, at its lead byte.
      ++column;
    }
  }
  return {ClampToInt(line), ClampToInt(column)};
}

namespace {

constexpr size_t kMaxReferenceLength = 64;  // longer is no reference we take

// The defect of the reference that starts with the '&' at `at`, if any, and
// where the text after it goes on.
std::optional<MarkupDefect> CheckReference(std::string_view text, size_t at, size_t* next) {
  size_t end = at + 1;
  // Stopping at quotes, white space, '<' and another '&' keeps a lone '&' from pairing with a ';'
  // that belongs to later text, as in "a & b;".
  while (end < text.size() && end - at < kMaxReferenceLength && text[end] != ';' &&
         !IsXmlSpace(text[end]) && text[end] != '&' && text[end] != '<' && text[end] != '"' &&
         text[end] != '\'') {
    ++end;
  }
  if (end >= text.size() || text[end] != ';') {
    return MarkupDefect{at, "a '&' that starts no entity or character reference"};
  }
  *next = end + 1;
  const std::string_view body = text.substr(at + 1, end - at - 1);
  const std::string shown = "'" + std::string(text.substr(at, end + 1 - at)) + "'";
  if (!body.empty() && body[0] == '#') {
    // Only a lower-case 'x' marks hexadecimal. In "&#X41;" the 'X' is taken as a decimal digit and
    // the reference is reported as malformed.
    const bool hex = body.size() > 1 && body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return MarkupDefect{at, "malformed character reference " + shown};
    uint32_t value = 0;
    bool too_big = false;
    for (const char c : digits) {
      int digit = -1;
      if (IsAsciiDigit(c)) {
        digit = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      }
      if (digit < 0) return MarkupDefect{at, "malformed character reference " + shown};
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      // The scan goes on after the range is passed, so that a bad digit further on is still
      // reported as malformed. Pinning the value at 0x110000 keeps the next step, at most 0x110000
      // * 16 + 15, well inside 32 bits; a value left to grow could wrap round to an acceptable
      // one.
      if (value > 0x10FFFF) {
        too_big = true;
        value = 0x110000;  // stays past the range whatever digits follow
      }
    }
    if (too_big) return MarkupDefect{at, "character reference " + shown + " past U+10FFFF"};
    if (value == 0) {
      return MarkupDefect{at, "character reference " + shown + " to NUL, which XML has no character for"};
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
      return MarkupDefect{
          at, "character reference " + shown + " to a surrogate, which is no character"};
    }
    return std::nullopt;
  }
  for (const std::string_view predefined : {"amp", "lt", "gt", "quot", "apos"}) {
    if (body == predefined) return std::nullopt;
  }
  // The two messages part here: "&nbsp;" has the form of an entity and is named as undefined,
  // while "&;" or "&1;" is just a stray '&'.
  if (IsXmlName(body)) return MarkupDefect{at, "undefined entity " + shown};
  return MarkupDefect{at, "a '&' that starts no entity or character reference"};
}

}  // namespace

// Relies on the parser having accepted the text. Where a construct is left open, the walk gives up
// and reports nothing, so an empty result says nothing about text that was not parsed.
std::optional<MarkupDefect> FindMarkupDefect(std::string_view text) {
  const auto starts = [&](size_t at, std::string_view with) {
    return text.substr(at, with.size()) == with;
  };
  // Skips from `at` past the first `close`; false when there is none (the
  // parser would not have taken the text).
  const auto skip_past = [&](size_t& at, size_t from, std::string_view close) {
    const size_t found = text.find(close, from);
    if (found == std::string_view::npos) return false;
    at = found + close.size();
    return true;
  };
  size_t pos = 0;
  // Number of elements open at `pos`: a start tag adds one, an end tag takes one off, and an
  // empty-element tag leaves it alone. Zero means outside the root, where only white space may
  // stand.
  long depth = 0;
  bool root_seen = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != '<') {
      if (depth <= 0) {
        if (!IsXmlSpace(c)) {
          return MarkupDefect{pos, root_seen ? "text after the root element"
                                             : "text before the root element"};
        }
        ++pos;
      } else if (c == '&') {
        // `pos` is passed by value as the start and by address as the place to go on, so updating
        // it does not disturb the offset that a defect reports.
        if (auto defect = CheckReference(text, pos, &pos)) return defect;
      } else {
        ++pos;
      }
      continue;
    }
    // The longer openings have to be tried before the bare "<!" below, which would otherwise end
    // the walk at the first comment, CDATA section or DOCTYPE.
    if (starts(pos, "<?")) {
      if (!skip_past(pos, pos + 2, "?>")) return std::nullopt;
    } else if (starts(pos, "<!--")) {
      // The search starts after the opening, so that its own dashes cannot serve as part of the
      // closing "-->".
      if (!skip_past(pos, pos + 4, "-->")) return std::nullopt;
    } else if (starts(pos, "<![CDATA[")) {
      if (!skip_past(pos, pos + 9, "]]>")) return std::nullopt;
    } else if (starts(pos, "<!DOCTYPE")) {
      if (root_seen || depth > 0) return MarkupDefect{pos, "a DOCTYPE after the root element"};
      size_t at = pos + 9;
      while (at < text.size() && IsXmlSpace(text[at])) ++at;
      // Steps over the document type name. What follows it decides: '>' is the bare form, '['
      // opens declarations, and anything else is taken as an external identifier.
      while (at < text.size() && !IsXmlSpace(text[at]) && text[at] != '>' && text[at] != '[') {
        ++at;
      }
      while (at < text.size() && IsXmlSpace(text[at])) ++at;
      if (at >= text.size()) return std::nullopt;
      if (text[at] == '[') {
        return MarkupDefect{pos, "a DOCTYPE with declarations (entities are not expanded)"};
      }
      if (text[at] != '>') return MarkupDefect{pos, "a DOCTYPE naming an external DTD, which is not read"};
      pos = at + 1;
    } else if (starts(pos, "</")) {
      if (!skip_past(pos, pos + 2, ">")) return std::nullopt;
      --depth;
    } else if (starts(pos, "<!")) {
      return std::nullopt;  // no other declaration is well-formed here
    } else {
      if (depth <= 0) root_seen = true;
      size_t at = pos + 1;
      // The quote that opened the current attribute value, or 0 between values. Without it the '>'
      // in <a b="x>y"> would end the tag too early and the rest would be read as content.
      char quote = 0;
      while (at < text.size()) {
        const char t = text[at];
        if (quote != 0) {
          if (t == quote) {
            quote = 0;
          } else if (t == '&') {
            if (auto defect = CheckReference(text, at, &at)) return defect;
            // CheckReference has already moved `at` past the ';', so the increment below must be
            // skipped or it would jump over a byte, perhaps the closing quote.
            continue;
          }
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else if (t == '>') {
          break;
        }
        ++at;
      }
      if (at >= text.size()) return std::nullopt;
      // <a/> opens and closes at once, so it must not raise the depth; no end tag would bring it
      // down again.
      if (text[at - 1] != '/') ++depth;
      pos = at + 1;
    }
  }
  return std::nullopt;
}

// Validity is tested first because the character count before a NUL needs valid text. A text with
// both defects is therefore reported for its invalid bytes, wherever the NUL stands.
std::string UnwritableTextReason(std::string_view text) {
  if (const size_t invalid = FirstInvalidUtf8(text); invalid < text.size()) {
    // Wide text keeps a surrogate without its partner; XML has no character
    // for it, not even as a reference.
    if (FindSurrogate(text, invalid) == invalid) {
      // Characters are counted from 1: with one character before the surrogate, the message says
      // character 2.
      return "holds an unpaired surrogate (character " +
             std::to_string(Utf8Length(text.substr(0, invalid)) + 1) + "), which XML cannot carry";
    }
    return "holds text that is not valid UTF-8";
  }
  const size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return {};
  return "holds a NUL character (character " + std::to_string(Utf8Length(text.substr(0, nul)) + 1) +
         "), which XML cannot carry";
}

namespace {

// True for the bytes AppendEscaped writes as they are, whatever follows:
// ASCII but markup and controls. Other bytes are checked as UTF-8.
constexpr std::array<bool, 256> MakePlainBytes() {
  std::array<bool, 256> plain{};
  for (unsigned c = 0x20; c < 0x80; ++c) {
    plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
  }
  return plain;
}
constexpr std::array<bool, 256> kPlainByte = MakePlainBytes();

}  // namespace

// `text` must not be a view into `out`, whose growth may move the bytes being read.
bool AppendEscaped(std::string& out, std::string_view text) {
  // One pass both checks and escapes; what it appended goes again when the
  // text turns out unwritable. Bytes that need no escape go out in runs.
  const size_t mark = out.size();
  size_t run = 0;  // start of the bytes not yet appended
  const auto flush = [&](size_t upto) { out.append(text.data() + run, upto - run); };
  for (size_t i = 0;;) {
    i = PlainAsciiRunEnd(text, i, '&', '<', '>', '"');
    if (i >= text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A plain byte at which the run search stopped stays part of the pending run; nothing is
    // flushed for it.
    if (kPlainByte[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        out.resize(mark);
        return false;
      }
      // U+FFFE is EF BF BE and U+FFFF is EF BF BF. Masking off the lowest bit of the last byte
      // matches both with one comparison.
      if (length == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
        // U+FFFE and U+FFFF are not characters of XML 1.0 as raw text.
        flush(i);
        out += static_cast<unsigned char>(text[i + 2]) == 0xBE ? "&#65534;" : "&#65535;";
        // Past the three bytes just replaced, which is also where `i` lands below; otherwise the
        // raw character would be written after its reference.
        run = i + 3;
      }
      i += length;
      continue;
    }
    if (c == 0) {
      out.resize(mark);
      return false;
    }
    flush(i);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:  // the control characters U+0001..U+001F
        // Two digits after the fixed zero are enough, since the largest value here is 31: TAB
        // gives &#009; and U+001F gives &#031;.
        out += "&#0";
        out.push_back(static_cast<char>('0' + c / 10));
        out.push_back(static_cast<char>('0' + c % 10));
        out.push_back(';');
        break;
    }
    run = ++i;
  }
  flush(text.size());
  return true;
}

bool IsXmlName(std::string_view text) {
  // The validity check has to come first, because NextCodePoint trusts the lengths that lead bytes
  // announce.
  if (text.empty() || !IsValidUtf8(text)) return false;
  size_t pos = 0;
  if (!IsNameStartChar(NextCodePoint(text, pos))) return false;
  while (pos < text.size()) {
    if (!IsNameChar(NextCodePoint(text, pos))) return false;
  }
  return true;
}

std::string Abbreviate(std::string_view text, size_t max_chars) {
  // Counted and cut in characters, so no sequence is split. The dots come on top of the limit: 41
  // characters at a limit of 40 give 43.
  if (Utf8Length(text) <= max_chars) return std::string(text);
  return std::string(Utf8Prefix(text, max_chars)) + "...";
}

std::string Quoted(std::string_view text) { return "'" + Abbreviate(text) + "'"; }

}  // namespace tambrel::packet::xml
