/*
 * Checks the conversions between UTF-8, the form text has in memory, and the bytes of Windows-1252
 * and UTF-16LE, together with the helpers that validate, count and cut UTF-8. An unpaired UTF-16
 * surrogate is kept in memory as a three-byte form, so its units come back unchanged although
 * strict validation refuses it. Units and SurrogateCases supply input for the surrogate tests, and
 * the last test compares long mixed text with its characters converted alone.
 */
#include "packet/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

TEST(Windows1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string text = Windows1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_EQ(Utf8Length(text), 256u);
  EXPECT_TRUE(FitsWindows1252(text));
  EXPECT_EQ(Utf8ToWindows1252(text), all);
}

TEST(Windows1252, BytesMapToTheirCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A", "A"},
      {"\x80", "\u20AC"},  // euro sign
      {"\x9F", "\u0178"},
      {"\xE7", "\u00E7"},
      {"\xE3", "\u00E3"},
      {"\xFF", "\u00FF"},
      {"\0"s, "\0"s},
      // The five bytes Windows-1252 leaves unassigned keep their own code point.
      {"\x81", "\u0081"},
      {"\x8D", "\u008D"},
      {"\x8F", "\u008F"},
      {"\x90", "\u0090"},
      {"\x9D", "\u009D"},
  };
  for (const auto& [byte, character] : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte[0])));
    EXPECT_EQ(Windows1252ToUtf8(byte), character);
    EXPECT_EQ(Utf8ToWindows1252(character), byte);
  }
}

TEST(Windows1252, CharactersItCannotHoldBecomeQuestionMarks) {
  // A character without a byte gives one question mark, while ill-formed input gives one per byte,
  // so C0 80 becomes two. The literal holding \x80 is split before b because a hex escape takes in
  // every hex digit after it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\u65E5\u672C", "??"},
      {"a\u20ACb\u0100",
       "a\x80"
       "b?"},
      {"\U0001F600", "?"},
      {"x\xFFy", "x?y"},   // not UTF-8
      {"\xC3", "?"},       // truncated sequence
      {"\xC0\x80", "??"},  // overlong NUL
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Utf8ToWindows1252(text), bytes);
    EXPECT_FALSE(FitsWindows1252(text));
  }
  EXPECT_TRUE(FitsWindows1252("Pre\u00E7o \u20AC"));
  EXPECT_TRUE(FitsWindows1252(""));
}

TEST(Utf16, SurrogatePairsAndBasicCharacters) {
  // The low byte of each unit comes first, so U+65E5 is E5 65. For U+1F600, taking away 0x10000
  // leaves 0xF600, whose top ten bits 0x3D give D83D and whose low ten bits 0x200 give DE00. The s
  // suffix keeps the zero bytes, at which a plain literal would end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A", "A\x00"s},
      {"\u00E7", "\xE7\x00"s},
      {"\u65E5", "\xE5\x65"s},
      {"\U0001F600", "\x3D\xD8\x00\xDE"s},  // D83D DE00
      {"\U0010FFFF", "\xFF\xDB\xFF\xDF"s},  // DBFF DFFF
      {"", ""},
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Utf8ToUtf16Le(text), bytes);
    EXPECT_EQ(Utf16LeToUtf8(bytes), text);
  }
}

TEST(Utf16, OnlyAnOddTrailingByteBecomesAReplacementCharacter) {
  EXPECT_EQ(Utf16LeToUtf8("A\x00"
                          "B"s),
            "A\uFFFD");
  EXPECT_EQ(Utf8ToUtf16Le("a\xFF"), "a\x00\xFD\xFF"s);
  // ED A0 lacks its third byte, so it is no surrogate form and each of the two bytes gets its own
  // U+FFFD.
  EXPECT_EQ(Utf8ToUtf16Le("\xED\xA0"), "\xFD\xFF\xFD\xFF"s);  // a cut surrogate form
}

// Units in memory order, as the binary form stores them.
std::string Units(std::initializer_list<char16_t> units) {
  std::string bytes;
  for (const char16_t u : units) {
    // Shifting and masking put the low byte first whatever the byte order of the host.
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

struct SurrogateCase {
  const char* label;
  std::string units;   // UTF-16LE
  std::string memory;  // what it is in memory
  size_t characters;
  std::string in_1252;
};

// A form is the ordinary three-byte pattern applied to the unit: D800 splits into 1101, 100000 and
// 000000, which gives ED A0 80. A high unit pairs only with a low unit right after it, so in D800
// D800 DC00 the first stays alone and the other two make U+10000.
std::vector<SurrogateCase> SurrogateCases() {
  return {
      {"lone high", Units({0xD800}), "\xED\xA0\x80", 1, "?"},
      {"lone low between letters", Units({'a', 0xDC00, 'b'}), "a\xED\xB0\x80" "b", 3, "a?b"},
      {"reversed pair", Units({0xDFFF, 0xDBFF}), "\xED\xBF\xBF\xED\xAF\xBF", 2, "??"},
      {"high at the end", Units({'x', 0xDBFF}), "x\xED\xAF\xBF", 2, "x?"},
      {"valid pair", Units({0xD83D, 0xDE00}), "\U0001F600", 1, "?"},
      {"high before a pair", Units({0xD800, 0xD800, 0xDC00}), "\xED\xA0\x80\U00010000", 2, "??"},
      {"pair before a low", Units({0xD800, 0xDC00, 0xDC00}), "\U00010000\xED\xB0\x80", 2, "??"},
      {"next to U+FFFD", Units({0xFFFD, 0xDC00}), "\uFFFD\xED\xB0\x80", 2, "??"},
  };
}

TEST(Utf16, UnpairedSurrogatesComeBackUnitForUnit) {
  for (const SurrogateCase& c : SurrogateCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf16LeToUtf8(c.units), c.memory);
    EXPECT_EQ(Utf8ToUtf16Le(c.memory), c.units);
    EXPECT_EQ(Utf8Length(c.memory), c.characters);
    EXPECT_EQ(Utf8Prefix(c.memory, c.characters), c.memory);
    EXPECT_EQ(Utf8ToWindows1252(c.memory), c.in_1252);
    EXPECT_FALSE(FitsWindows1252(c.memory));
    // Strict UTF-8 takes only the four-byte form of a pair.
    const bool has_form = FindSurrogate(c.memory) < c.memory.size();
    EXPECT_EQ(IsValidUtf8(c.memory), !has_form);
    std::string appended = "z";
    AppendUtf16LeAsUtf8(c.units, &appended);
    EXPECT_EQ(appended, "z" + c.memory);
  }
}

// Every sequence of up to three units from a set around the surrogate
// ranges: the units come back, and a high surrogate form is never followed
// by a low one (a pair is always its four-byte character).
TEST(Utf16, NoUnitSequenceDecodesToAPairOfSurrogateForms) {
  // D7FF and E000 are the neighbours just outside the surrogate ranges, and the four units between
  // them are the first and last of the high and low halves.
  const std::vector<char16_t> pool = {'a', 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000};
  std::vector<std::vector<char16_t>> sequences = {{}};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::vector<char16_t>> longer;
    for (const auto& sequence : sequences) {
      // The list also holds the shorter sequences of earlier rounds. Extending those again would
      // add duplicates and break the count of 400 checked below.
      if (static_cast<int>(sequence.size()) != length - 1) continue;
      for (const char16_t u : pool) {
        longer.push_back(sequence);
        longer.back().push_back(u);
      }
    }
    // Added after the inner loop, since growing the vector while it is being iterated would
    // invalidate the iterators.
    sequences.insert(sequences.end(), longer.begin(), longer.end());
  }
  ASSERT_EQ(sequences.size(), 1u + 7u + 49u + 343u);
  for (const auto& sequence : sequences) {
    std::string units;
    for (const char16_t u : sequence) units += Units({u});
    const std::string text = Utf16LeToUtf8(units);
    SCOPED_TRACE(::testing::PrintToString(units));
    EXPECT_EQ(Utf8ToUtf16Le(text), units);
    for (size_t at = FindSurrogate(text); at < text.size(); at = FindSurrogate(text, at + 3)) {
      const bool high = SurrogateAt(text, at) < 0xDC00;
      const size_t next = FindSurrogate(text, at + 3);
      // A high form with a low form starting exactly three bytes later would be a pair that the
      // decoder failed to join.
      EXPECT_FALSE(high && next == at + 3 && SurrogateAt(text, next) >= 0xDC00);
    }
  }
}

TEST(Utf16, SurrogateFormsAreFoundAndReplaced) {
  // The offsets are a at 0, the form of D800 at 1, U+D7FF at 4, the lone ED at 7, z at 8 and the
  // form of DFFF at 9. A search from 2 or from 10 starts inside a form and does not report that
  // form.
  const std::string text = "a\xED\xA0\x80\xED\x9F\xBF\xEDz\xED\xBF\xBF";
  // ED 9F BF is U+D7FF, a character; a lone ED is just ill-formed.
  EXPECT_EQ(FindSurrogate(text), 1u);
  EXPECT_EQ(SurrogateAt(text, 1), 0xD800);
  EXPECT_EQ(FindSurrogate(text, 2), 9u);
  EXPECT_EQ(SurrogateAt(text, 9), 0xDFFF);
  EXPECT_EQ(FindSurrogate(text, 10), text.size());
  EXPECT_EQ(ReplaceSurrogates(text), "a\uFFFD\uD7FF\xEDz\uFFFD");
  EXPECT_EQ(ReplaceSurrogates("plain"), "plain");
  EXPECT_EQ(Utf8Length(text), 6u);
  EXPECT_EQ(Utf8Prefix(text, 2), "a\xED\xA0\x80");
  EXPECT_EQ(Utf8ToWindows1252(text), "a???z?");
}

TEST(Utf8, Validity) {
  // The number is the offset where the bad sequence starts, not where the fault shows, so a
  // truncated E2 82 after one letter gives 1. Valid text gives its own length, here 1 + 2 + 3 + 4
  // = 10.
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"a\u00E7\u20AC\U0001F600", 10},  // valid: its length
      {"\xC0\x80", 0},                  // overlong
      {"ab\xED\xA0\x80", 2},            // surrogate
      {"\xF4\x90\x80\x80", 0},          // past U+10FFFF
      {"a\xE2\x82", 1},                 // truncated
      {"a\x80", 1},                     // stray continuation byte
  };
  for (const auto& [text, first_invalid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FirstInvalidUtf8(text), first_invalid);
    EXPECT_EQ(IsValidUtf8(text), first_invalid == text.size());
  }
}

TEST(Utf8, LengthAndPrefixCountCharacters) {
  const std::string text = "a\u00E7\u20AC\U0001F600";
  EXPECT_EQ(Utf8Length(text), 4u);
  EXPECT_EQ(Utf8Prefix(text, 2), "a\u00E7");
  EXPECT_EQ(Utf8Prefix(text, 3), "a\u00E7\u20AC");
  EXPECT_EQ(Utf8Prefix(text, 10), text);
  EXPECT_EQ(Utf8Prefix(text, 0), "");
  // An ill-formed byte counts as one character.
  EXPECT_EQ(Utf8Length("a\xFF"
                       "b"),
            3u);
  EXPECT_EQ(Utf8Prefix("a\xFF"
                       "b",
                       2),
            "a\xFF");
}

// The conversions take runs of ASCII several bytes at a time and accented
// letters by a short path: a character after an ASCII run of any length,
// and in the middle of longer text, must convert exactly as it does alone.
TEST(TextEncoding, LongTextConvertsAsItsCharactersDoAlone) {
  const std::vector<std::string> characters = {
      "\u00E7", "\u00A0", "\u0080", "\u0081", "\u009F", "\u20AC", "\U0001F600", "\xC2",
      "\xC3\x28", "\xFF", "\0"s, "~", "\xED\xA0\x80", "\xED\xBF\xBF",
  };
  // Runs from 0 to 17 move the character through each offset of an 8-byte or 16-byte step and one
  // past it. A run of 0 also puts two copies side by side.
  for (size_t run = 0; run <= 17; ++run) {
    const std::string ascii(run, 'a');
    for (const std::string& character : characters) {
      SCOPED_TRACE(std::to_string(run) + " + " + character);
      const std::string text = ascii + character + ascii + character;
      const std::string alone = Utf8ToWindows1252(character);
      EXPECT_EQ(Utf8ToWindows1252(text), ascii + alone + ascii + alone);
      // The character's own length is asked for because some entries count as more than one, such
      // as C3 28, an ill-formed byte followed by a parenthesis.
      EXPECT_EQ(Utf8Length(text), 2 * run + 2 * Utf8Length(character));
      EXPECT_EQ(Utf8Prefix(text, run + Utf8Length(character)), ascii + character);
      EXPECT_EQ(FitsWindows1252(text), FitsWindows1252(character));
      // Only validity is compared, because the offset of the first bad byte moves with the length
      // of the run.
      EXPECT_EQ(FirstInvalidUtf8(text) == text.size(), IsValidUtf8(character));
    }
    for (int b = 0x80; b < 0x100; ++b) {
      SCOPED_TRACE(std::to_string(run) + " + byte " + std::to_string(b));
      const std::string byte(1, static_cast<char>(b));
      const std::string text = ascii + byte + ascii + byte;
      const std::string alone = Windows1252ToUtf8(byte);
      std::string appended = "x";
      AppendWindows1252AsUtf8(text, &appended);
      EXPECT_EQ(appended, "x" + ascii + alone + ascii + alone);
    }
  }
}

}  // namespace
}  // namespace tambrel::packet
