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

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  const std::string replacement = "\uFFFD";
  EXPECT_EQ(Utf16LeToUtf8("\x3D\xD8"s), replacement);  // lone high surrogate
  EXPECT_EQ(Utf16LeToUtf8("\x00\xDE"
                          "A\x00"s),
            replacement + "A");  // lone low surrogate
  EXPECT_EQ(Utf16LeToUtf8("\x3D\xD8"
                          "A\x00"s),
            replacement + "A");  // high then no low
  EXPECT_EQ(Utf16LeToUtf8("A\x00"
                          "B"s),
            "A" + replacement);  // odd trailing byte
  EXPECT_EQ(Utf8ToUtf16Le("a\xFF"), "a\x00\xFD\xFF"s);
}

TEST(Utf8, Validity) {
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
      "\xC3\x28", "\xFF", "\0"s, "~",
  };
  for (size_t run = 0; run <= 17; ++run) {
    const std::string ascii(run, 'a');
    for (const std::string& character : characters) {
      SCOPED_TRACE(std::to_string(run) + " + " + character);
      const std::string text = ascii + character + ascii + character;
      const std::string alone = Utf8ToWindows1252(character);
      EXPECT_EQ(Utf8ToWindows1252(text), ascii + alone + ascii + alone);
      EXPECT_EQ(Utf8Length(text), 2 * run + 2 * Utf8Length(character));
      EXPECT_EQ(Utf8Prefix(text, run + Utf8Length(character)), ascii + character);
      EXPECT_EQ(FitsWindows1252(text), FitsWindows1252(character));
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
