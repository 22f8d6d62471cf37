#include "packet/xml/XmlText.h"

#include <climits>
#include <cstdint>

#include "base/Ascii.h"
#include "packet/TextEncoding.h"

namespace tambrel::packet::xml {
namespace {

// Decodes the character at `pos` of valid UTF-8 and advances `pos` past it.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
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
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (byte(pos + i) & 0x3F);
  pos += length;
  return value;
}

bool InRange(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

bool IsNameStartChar(char32_t c) {
  return c == ':' || c == '_' || InRange(c, 'A', 'Z') || InRange(c, 'a', 'z') ||
         InRange(c, 0xC0, 0xD6) || InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) ||
         InRange(c, 0x370, 0x37D) || InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) ||
         InRange(c, 0x2070, 0x218F) || InRange(c, 0x2C00, 0x2FEF) || InRange(c, 0x3001, 0xD7FF) ||
         InRange(c, 0xF900, 0xFDCF) || InRange(c, 0xFDF0, 0xFFFD) || InRange(c, 0x10000, 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || InRange(c, '0', '9') || c == 0xB7 ||
         InRange(c, 0x300, 0x36F) || InRange(c, 0x203F, 0x2040);
}

int ClampToInt(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

std::optional<DeclaredEncoding> FindDeclaredEncoding(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size() && IsXmlSpace(bytes[pos])) ++pos;
  if (bytes.substr(pos, 5) != "<?xml") return std::nullopt;
  pos += 5;
  // "<?xml-stylesheet" and the like are other instructions.
  if (pos >= bytes.size() || !(IsXmlSpace(bytes[pos]) || bytes[pos] == '?')) return std::nullopt;
  const size_t end = bytes.find("?>", pos);
  if (end == std::string_view::npos) return std::nullopt;  // the parser reports it
  const auto skip_space = [&] {
    while (pos < end && IsXmlSpace(bytes[pos])) ++pos;
  };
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
  return EncodingRule::kUnsupported;
}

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
      ++column;
    }
  }
  return {ClampToInt(line), ClampToInt(column)};
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\0':
        return;
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += "&#0";
      out.push_back(static_cast<char>('0' + c / 10));
      out.push_back(static_cast<char>('0' + c % 10));
      out.push_back(';');
    } else if (c == 0xEF && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // U+FFFE and U+FFFF are not characters of XML 1.0 as raw text.
      out += static_cast<unsigned char>(text[i + 2]) == 0xBE ? "&#65534;" : "&#65535;";
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

bool IsXmlName(std::string_view text) {
  if (text.empty() || !IsValidUtf8(text)) return false;
  size_t pos = 0;
  if (!IsNameStartChar(NextCodePoint(text, pos))) return false;
  while (pos < text.size()) {
    if (!IsNameChar(NextCodePoint(text, pos))) return false;
  }
  return true;
}

std::string Abbreviate(std::string_view text, size_t max_chars) {
  if (Utf8Length(text) <= max_chars) return std::string(text);
  return std::string(Utf8Prefix(text, max_chars)) + "...";
}

std::string Quoted(std::string_view text) { return "'" + Abbreviate(text) + "'"; }

}  // namespace tambrel::packet::xml
