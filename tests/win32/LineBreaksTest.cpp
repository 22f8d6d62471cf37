#include "win32/LineBreaks.h"

#include <gtest/gtest.h>

#include <string>

namespace tambrel::win32 {
namespace {

// Widths as a font gives them: every character one pixel wide but 'W',
// three, and the two halves of a character beyond the 16-bit plane one
// each.
int Width(std::wstring_view text) {
  int width = 0;
  for (wchar_t c : text) width += c == L'W' ? 3 : 1;
  return width;
}

// Written with '|' where a break is added.
std::wstring WithAddedBreaks(std::wstring_view marked) {
  std::wstring text;
  for (wchar_t c : marked) {
    if (c == L'|') {
      text += kAddedLineBreak;
    } else {
      text += c;
    }
  }
  return text;
}

std::wstring WithoutAddedBreaks(std::wstring text) {
  for (size_t at = text.find(kAddedLineBreak); at != std::wstring::npos;
       at = text.find(kAddedLineBreak, at)) {
    text.erase(at, kAddedLineBreak.size());
  }
  return text;
}

struct BreakCase {
  const char* name;
  const wchar_t* text;
  int max_width;
  const wchar_t* broken;  // '|' marks an added break
};

class LineBreaksTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaksTest, BreaksWhereALineIsTooWide) {
  const BreakCase& c = GetParam();
  const std::wstring broken = BreakLongLines(c.text, c.max_width, &Width);
  EXPECT_EQ(broken, WithAddedBreaks(c.broken));
  EXPECT_EQ(WithoutAddedBreaks(broken), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineBreaksTest,
    ::testing::Values(
        BreakCase{"Empty", L"", 10, L""}, BreakCase{"Fits", L"short", 10, L"short"},
        BreakCase{"FitsExactly", L"abcdefghij", 10, L"abcdefghij"},
        // No blank and no separator: anywhere, as full as the width allows.
        BreakCase{"OneCharacterOver", L"abcdefghijk", 10, L"abcdefghij|k"},
        BreakCase{"LongWord", L"abcdefghijklmnopqrstuvwxy", 10, L"abcdefghij|klmnopqrst|uvwxy"},
        // After the last blank of the part that fits; the blank stays at the
        // end of its line.
        BreakCase{"AtTheLastBlank", L"one two three four", 10, L"one two |three four"},
        BreakCase{"BlankRightAfterThePartThatFits", L"abcde fgh", 5, L"abcde |fgh"},
        // A path breaks after a folder separator, either kind.
        BreakCase{"AfterBackslashes", L"C:\\jogos\\fase1\\mapa.kxm", 12,
                  L"C:\\jogos\\|fase1\\|mapa.kxm"},
        BreakCase{"AfterSlashes", L"a/b/cdefghijkl", 5, L"a/b/|cdefg|hijkl"},
        // A quoted name in a message: the blank before it ends a line, and
        // the name, with no break in reach, is cut.
        BreakCase{"QuotedNameInAMessage", L"Arquivo \"abcdefghijklmn\" x", 10,
                  L"Arquivo |\"abcdefghi|jklmn\" x"},
        // The text's own line feeds start a new line to measure.
        BreakCase{"OwnLineFeeds", L"abcdefgh\nab\nabcde", 4, L"abcd|efgh\nab\nabcd|e"},
        // Widths, not counts.
        BreakCase{"WideCharacters", L"WWWWab", 7, L"WW|WWa|b"},
        // Narrower than one character: one a line, never none.
        BreakCase{"NarrowerThanACharacter", L"aWc", 2, L"a|W|c"},
        // The halves of a character beyond the 16-bit plane stay together.
        BreakCase{"KeepsSurrogatePairs", L"ab\U0001F600cd", 3, L"ab|\U0001F600c|d"},
        BreakCase{"SurrogatePairNarrowerThanItself", L"\U0001F600\U0001F600", 1,
                  L"\U0001F600|\U0001F600"}),
    [](const ::testing::TestParamInfo<BreakCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(LineBreaks, EveryLineOfALongNameFits) {
  std::wstring name;
  for (int i = 0; i < 300; ++i) name += static_cast<wchar_t>(L'a' + i % 26);
  const std::wstring broken = BreakLongLines(name, 37, &Width);
  size_t lines = 0;
  for (size_t start = 0; start <= broken.size(); ++lines) {
    size_t end = broken.find(kAddedLineBreak, start);
    if (end == std::wstring::npos) end = broken.size();
    EXPECT_LE(Width(std::wstring_view(broken).substr(start, end - start)), 37);
    start = end + kAddedLineBreak.size();
  }
  EXPECT_EQ(lines, 9u);  // 8 full lines of 37, and 4 characters left
  EXPECT_EQ(WithoutAddedBreaks(broken), name);
}

}  // namespace
}  // namespace tambrel::win32
