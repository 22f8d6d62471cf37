#include "packet/TextEncoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tambrel::packet {
namespace {

// Code points of bytes 0x80..0x9F; the rest of Windows-1252 is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  //
};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `pos`. Returns its length in bytes (0 when the
// sequence is ill-formed; `*c` is then meaningless).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t* c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *c = value;
  return length;
}

// True when the three bytes at `pos` are the generalized form of a
// surrogate: ED A0..BF 80..BF.
bool IsSurrogateForm(std::string_view text, size_t pos) {
  return text.size() - pos >= 3 && static_cast<unsigned char>(text[pos]) == 0xED &&
         (static_cast<unsigned char>(text[pos + 1]) & 0xE0) == 0xA0 &&
         (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80;
}

// DecodeUtf8, and the three-byte form of a surrogate as that unit: how
// memory text is read wherever it is converted or counted.
size_t DecodeMemoryText(std::string_view text, size_t pos, char32_t* c) {
  if (IsSurrogateForm(text, pos)) {
    *c = 0xD000 | ((static_cast<unsigned char>(text[pos + 1]) & 0x3F) << 6) |
         (static_cast<unsigned char>(text[pos + 2]) & 0x3F);
    return 3;
  }
  return DecodeUtf8(text, pos, c);
}

// Every code point Windows-1252 holds lies below U+2200: its byte for each
// of those, or -1, looked up rather than searched for.
constexpr char32_t kTableEnd = 0x2200;
constexpr std::array<int16_t, kTableEnd> MakeWindows1252Bytes() {
  std::array<int16_t, kTableEnd> table{};
  for (char32_t c = 0; c < kTableEnd; ++c) {
    table[c] = c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? static_cast<int16_t>(c) : int16_t{-1};
  }
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    table[kHighControls[i]] = static_cast<int16_t>(0x80 + i);
  }
  return table;
}
constexpr std::array<int16_t, kTableEnd> kWindows1252Bytes = MakeWindows1252Bytes();

// The Windows-1252 byte of a code point, or -1.
int Windows1252Byte(char32_t c) { return c < kTableEnd ? kWindows1252Bytes[c] : -1; }

// Length of the run of ASCII bytes at the start of `text`, eight at a time.
size_t AsciiPrefixLength(std::string_view text) {
  size_t pos = 0;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (; pos + 8 <= text.size(); pos += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// The UTF-8 form of every Windows-1252 byte: up to three bytes, and the
// count in the fourth.
struct Utf8OfByte {
  char bytes[4];
};

constexpr std::array<Utf8OfByte, 256> MakeUtf8OfBytes() {
  std::array<Utf8OfByte, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t c = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b};
    Utf8OfByte& entry = table[b];
    if (c < 0x80) {
      entry = {{static_cast<char>(c), 0, 0, 1}};
    } else if (c < 0x800) {
      entry = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2}};
    } else {
      entry = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F)), 3}};
    }
  }
  return table;
}

constexpr std::array<Utf8OfByte, 256> kUtf8OfByte = MakeUtf8OfBytes();

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendWindows1252AsUtf8(std::string_view bytes, std::string* out) {
  const size_t ascii = AsciiPrefixLength(bytes);
  out->append(bytes.data(), ascii);
  if (ascii == bytes.size()) return;
  // Room for the longest result (three bytes a byte, and one spare, since
  // every entry is copied whole), then cut to what was written.
  const std::string_view rest = bytes.substr(ascii);
  const size_t at = out->size();
  out->resize(at + 3 * rest.size() + 1);
  char* const begin = out->data() + at;
  char* put = begin;
  // Text mixes short words of ASCII with single letters that are not: eight
  // bytes of ASCII are copied at once, anything else a byte at a time from
  // the table, without a call per run.
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (size_t pos = 0; pos < rest.size();) {
    if (rest.size() - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, rest.data() + pos, sizeof word);
      if ((word & kHighBits) == 0) {
        std::memcpy(put, &word, sizeof word);
        put += 8;
        pos += 8;
        continue;
      }
    }
    const Utf8OfByte& entry = kUtf8OfByte[static_cast<unsigned char>(rest[pos])];
    std::memcpy(put, entry.bytes, 4);
    put += entry.bytes[3];
    ++pos;
  }
  out->resize(at + static_cast<size_t>(put - begin));
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  AppendWindows1252AsUtf8(bytes, &out);
  return out;
}

void AppendUtf8AsWindows1252(std::string_view text, std::string* out) {
  const size_t ascii = AsciiPrefixLength(text);
  out->append(text.data(), ascii);
  if (ascii == text.size()) return;
  // Never longer than the text: written in place, then cut to size.
  const size_t at = out->size();
  out->resize(at + text.size() - ascii);
  char* const begin = out->data() + at;
  char* put = begin;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (size_t pos = ascii; pos < text.size();) {
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
      // Eight bytes of ASCII at once when they are, else this one.
      if (text.size() - pos >= 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if ((word & kHighBits) == 0) {
          std::memcpy(put, &word, sizeof word);
          put += 8;
          pos += 8;
          continue;
        }
      }
      *put++ = static_cast<char>(lead);
      ++pos;
      continue;
    }
    // U+00A0..U+00FF (accented letters, the common case) without the general
    // decoder: Windows-1252 holds them at their own code.
    if ((lead == 0xC3 || lead == 0xC2) && pos + 1 < text.size() &&
        (byte(pos + 1) & 0xC0) == 0x80 && (lead == 0xC3 || byte(pos + 1) >= 0xA0)) {
      *put++ = static_cast<char>(((lead & 0x1F) << 6) | (byte(pos + 1) & 0x3F));
      pos += 2;
      continue;
    }
    char32_t c;
    const size_t length = DecodeMemoryText(text, pos, &c);
    if (length == 0) {
      *put++ = '?';
      ++pos;
      continue;
    }
    const int b = Windows1252Byte(c);
    *put++ = b < 0 ? '?' : static_cast<char>(b);
    pos += length;
  }
  out->resize(at + static_cast<size_t>(put - begin));
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  AppendUtf8AsWindows1252(text, &out);
  return out;
}

namespace {

// The byte offset of the first ill-formed sequence or of the first character
// for which `stop` is true; text.size() when there is neither.
template <typename Stop>
size_t FirstUtf8Where(std::string_view text, Stop stop) {
  // ASCII is well-formed and every stop below passes it: runs of it are
  // skipped several bytes at a time.
  for (size_t pos = AsciiPrefixLength(text); pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      pos += AsciiPrefixLength(text.substr(pos));
      continue;
    }
    char32_t c;
    const size_t length = DecodeUtf8(text, pos, &c);
    if (length == 0 || stop(c)) return pos;
    pos += length;
  }
  return text.size();
}

}  // namespace

bool FitsWindows1252(std::string_view text) {
  return FirstUtf8Where(text, [](char32_t c) { return Windows1252Byte(c) < 0; }) == text.size();
}

size_t FirstInvalidUtf8(std::string_view text) {
  return FirstUtf8Where(text, [](char32_t) { return false; });
}

bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == text.size(); }

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  AppendUtf16LeAsUtf8(bytes, &out);
  return out;
}

void AppendUtf16LeAsUtf8(std::string_view bytes, std::string* out_text) {
  std::string& out = *out_text;
  out.reserve(out.size() + bytes.size());
  const size_t units = bytes.size() / 2;
  const auto unit = [&](size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else {
      // An unpaired surrogate goes out in its three-byte form, as any other
      // unit below U+10000 does.
      AppendUtf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
}

std::string Utf8ToUtf16Le(std::string_view text) {
  std::string out;
  AppendUtf8AsUtf16Le(text, &out);
  return out;
}

void AppendUtf8AsUtf16Le(std::string_view text, std::string* out_bytes) {
  std::string& out = *out_bytes;
  out.reserve(out.size() + text.size() * 2);
  const auto put = [&](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (size_t pos = 0; pos < text.size();) {
    char32_t c;
    size_t length = DecodeMemoryText(text, pos, &c);
    if (length == 0) {
      c = kReplacement;
      length = 1;
    }
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
    pos += length;
  }
}

size_t Utf8Length(std::string_view text) {
  size_t count = AsciiPrefixLength(text);
  for (size_t pos = count; pos < text.size(); ++count) {
    char32_t c;
    const size_t length = DecodeMemoryText(text, pos, &c);
    pos += length == 0 ? 1 : length;
  }
  return count;
}

std::string_view Utf8Prefix(std::string_view text, size_t count) {
  if (text.size() <= count) return text;  // never more characters than bytes
  const size_t ascii = AsciiPrefixLength(text.substr(0, count));
  size_t pos = ascii;
  for (size_t n = ascii; n < count && pos < text.size(); ++n) {
    char32_t c;
    const size_t length = DecodeMemoryText(text, pos, &c);
    pos += length == 0 ? 1 : length;
  }
  return text.substr(0, pos);
}

std::string_view Utf8PrefixOfUtf16Units(std::string_view text, size_t units) {
  if (text.size() <= units) return text;  // never more units than bytes
  const size_t ascii = AsciiPrefixLength(text.substr(0, units));
  size_t pos = ascii;
  size_t taken = ascii;
  while (pos < text.size()) {
    char32_t c;
    const size_t length = DecodeMemoryText(text, pos, &c);
    const size_t needs = length != 0 && c > 0xFFFF ? 2 : 1;
    if (taken + needs > units) break;
    taken += needs;
    pos += length == 0 ? 1 : length;
  }
  return text.substr(0, pos);
}

size_t FindSurrogate(std::string_view text, size_t from) {
  for (size_t pos = from; pos < text.size(); ++pos) {
    pos = text.find('\xED', pos);
    if (pos == std::string_view::npos) break;
    if (IsSurrogateForm(text, pos)) return pos;
  }
  return text.size();
}

char16_t SurrogateAt(std::string_view text, size_t pos) {
  char32_t c = 0;
  DecodeMemoryText(text, pos, &c);
  return static_cast<char16_t>(c);
}

std::string ReplaceSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t at = FindSurrogate(text); at < text.size(); at = FindSurrogate(text, done)) {
    out.append(text.substr(done, at - done));
    AppendUtf8(out, kReplacement);
    done = at + 3;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace tambrel::packet
