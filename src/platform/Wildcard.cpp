#include "platform/Wildcard.h"

#include <string>

namespace tambrel {
namespace {

// Stands for a byte that starts no valid UTF-8 sequence: above every code
// point, so such a byte never equals a character.
constexpr char32_t kStrayByteBase = 0x110000;

// The code point starting at `text[*at]`; leaves `*at` past it.
char32_t NextCodePoint(std::string_view text, size_t* at) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  }
  bool valid = length != 0 && *at + length <= text.size();
  for (size_t i = 1; valid && i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[*at + i]);
    valid = (next & 0xC0) == 0x80;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no characters.
  const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
  valid = valid && value >= smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  if (!valid) {
    ++*at;
    return kStrayByteBase + lead;
  }
  *at += length;
  return value;
}

// The lower-case letter of a capital, for the alphabets the header names.
char32_t FoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  // Latin-1: À to Þ, but × is no letter.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  if (c < 0x100) return c;
  // Latin Extended-A pairs each capital with the next code point; the
  // dotted and dotless i (U+0130, U+0131) and ĸ (U+0138) have no partner
  // of that kind and are left alone, and ŉ (U+0149) shifts the pairing.
  if (c <= 0x137) return c == 0x130 || c == 0x131 || c % 2 == 1 ? c : c + 1;
  if (c <= 0x148) return c % 2 == 1 ? c + 1 : c;
  if (c <= 0x177) return c == 0x149 || c % 2 == 1 ? c : c + 1;
  if (c == 0x178) return 0xFF;  // Ÿ, whose small letter is in Latin-1
  if (c <= 0x17E) return c % 2 == 1 ? c + 1 : c;
  // Greek Α to Ω (U+03A2 is unassigned), Cyrillic Ѐ to Џ and А to Я.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// `text` as folded code points.
std::u32string Folded(std::string_view text) {
  std::u32string folded;
  folded.reserve(text.size());
  for (size_t at = 0; at < text.size();) folded.push_back(FoldCase(NextCodePoint(text, &at)));
  return folded;
}

// The match of whole strings of folded code points. On a mismatch, only the
// last `*` seen takes one more character and the match resumes after it:
// an earlier `*` could not do better, and so a hostile pattern costs at
// most the product of the two lengths, never an exponential search.
bool Matches(std::u32string_view pattern, std::u32string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::u32string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_name = n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  const std::u32string folded_pattern = Folded(pattern);
  const std::u32string folded_name = Folded(name);
  if (Matches(folded_pattern, folded_name)) return true;
  const std::u32string_view whole(folded_pattern);
  return whole.ends_with(U".*") && Matches(whole.substr(0, whole.size() - 2), folded_name);
}

bool ComesBeforeInNameOrder(std::string_view a, std::string_view b) {
  const std::u32string folded_a = Folded(a);
  const std::u32string folded_b = Folded(b);
  if (folded_a != folded_b) return folded_a < folded_b;
  return a < b;
}

}  // namespace tambrel
