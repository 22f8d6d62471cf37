/*
 * Checks the conversions between UTF-8 and UTF-16: each pair of texts must convert exactly both
 * ways, broken input must turn into U+FFFD, and a nul inside the text must not end it.
 */
#include "win32/WideText.h"

#include <gtest/gtest.h>

namespace tambrel::win32 {
namespace {

struct TextCase {
  const char* utf8;
  const wchar_t* utf16;
};

class WideTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WideTextTest, ConvertsBothWays) {
  EXPECT_EQ(WideFromUtf8(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf8FromWide(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WideTextTest,
    ::testing::Values(TextCase{"", L""}, TextCase{"C:\\dados\\mapa.kxm", L"C:\\dados\\mapa.kxm"},
                      TextCase{"Arquivo \"\" n\xc3\xa3o encontrado!",
                               L"Arquivo \"\" n\u00e3o encontrado!"},
                      // Beyond every code page, and beyond the 16-bit plane.
                      TextCase{"\xd0\x96 \xe2\x98\xbc \xf0\x9f\x98\x80", L"\u0416 \u263c \U0001F600"}));

// The byte ff never occurs in UTF-8, and d800 is half a surrogate pair. The literals are split
// before "b", which would otherwise be read as another hex digit of the escape.
TEST(WideText, BrokenTextShowsAsTheReplacementCharacter) {
  EXPECT_EQ(WideFromUtf8("a\xff" "b"), L"a\ufffdb");
  EXPECT_EQ(Utf8FromWide(std::wstring(L"a") + wchar_t{0xd800} + L"b"), "a\xef\xbf\xbd" "b");
}

TEST(WideText, KeepsEmbeddedNulCharacters) {
  // The explicit length 3 keeps the nul; built from the bare literal, the string would end after
  // "a".
  EXPECT_EQ(WideFromUtf8(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

}  // namespace
}  // namespace tambrel::win32
