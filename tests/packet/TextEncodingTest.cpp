#include "packet/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace tambrel::packet
