/*
 * Checks the text that the number-writing functions produce against literal strings, and the ASCII
 * helpers against single comparisons. The appending functions take a string and add to its end, so
 * several tests start with a marker or build one line from successive calls. Tables hold edge
 * values such as the integer limits, zero and powers of ten. The raw-buffer writer and the string
 * version of zero padding run over the same table, so they cannot drift apart.
 */
#include "base/Digits.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/Ascii.h"

namespace tambrel {
namespace {

TEST(DigitsTest, DecimalAndZeroPadded) {
  std::string text;
  // The magnitude, 9223372036854775808, is one more than int64_t can hold, so negating the value
  // in its own type would overflow.
  AppendDecimal(std::numeric_limits<int64_t>::min(), &text);
  text += ' ';
  AppendDecimal(std::numeric_limits<uint64_t>::max(), &text);
  text += ' ';
  AppendZeroPadded(7, 3, &text);
  text += ' ';
  // The width is a minimum: 2024 at width 2 keeps its four digits, and zero at width 0 still gives
  // one digit.
  AppendZeroPadded(2024, 2, &text);
  text += ' ';
  AppendZeroPadded(0, 0, &text);
  EXPECT_EQ(text, "-9223372036854775808 18446744073709551615 007 2024 0");
}

TEST(DigitsTest, FixedPointHasExactlyTheDecimalsAndADigitBeforeThePoint) {
  struct Case {
    int64_t scaled;
    int decimals;
    const char* text;
  };
  // The value written is scaled / 10^decimals with trailing zeros kept: -5 with 2 decimals gives
  // -0.05, where the sign must survive although the whole part is zero. At 18 decimals the
  // minimum's 19 digits leave one before the point; at 19 the maximum has none left and needs a
  // zero there.
  const Case cases[] = {
      {64600, 2, "646.00"},
      {-5, 2, "-0.05"},
      {5, 0, "5"},
      {0, 3, "0.000"},
      {-1, 18, "-0.000000000000000001"},
      {std::numeric_limits<int64_t>::min(), 0, "-9223372036854775808"},
      {std::numeric_limits<int64_t>::min(), 18, "-9.223372036854775808"},
      {std::numeric_limits<int64_t>::max(), 19, "0.9223372036854775807"},
      {12, 21, "0.000000000000000000012"},
  };
  for (const Case& c : cases) {
    std::string text = "=";
    AppendFixedPoint(c.scaled, c.decimals, &text);
    EXPECT_EQ(text, std::string("=") + c.text) << c.scaled << " / 10^" << c.decimals;
  }
}

TEST(DigitsTest, HexTwoDigitsAByteInEitherCase) {
  // The length is given because the first byte is NUL; without it the string would end up empty.
  const std::string bytes("\x00\x0F\xA5\xFF", 4);
  std::string upper = "x";
  AppendHex(bytes, HexCase::kUpper, &upper);
  std::string lower;
  AppendHex(bytes, HexCase::kLower, &lower);
  EXPECT_EQ(upper, "x000FA5FF");
  EXPECT_EQ(lower, "000fa5ff");
}

TEST(DigitsTest, ShortestDoubleReadsBack) {
  std::string text;
  AppendShortestDouble(0.1, &text);
  text += ' ';
  AppendShortestDouble(1e20, &text);
  text += ' ';
  // Negative zero compares equal to zero, so a test such as value < 0 would lose this sign.
  AppendShortestDouble(-0.0, &text);
  EXPECT_EQ(text, "0.1 1e+20 -0");
}

TEST(DigitsTest, DigitCountAndZeroPaddedWritingAgree) {
  struct Case {
    uint64_t value;
    int width;
    int digit_count;
    const char* text;
  };
  // 9999 and 10000 sit on either side of a power of ten, where a digit count is easily off by one.
  // Zero counts as one digit.
  const Case cases[] = {
      {0, 0, 1, "0"},
      {7, 3, 1, "007"},
      {9, 1, 1, "9"},
      {10, 1, 2, "10"},
      {99, 4, 2, "0099"},
      {100, 2, 3, "100"},
      {2024, 2, 4, "2024"},
      {9999, 4, 4, "9999"},
      {10000, 0, 5, "10000"},
      {123456789, 12, 9, "000123456789"},
      {std::numeric_limits<uint64_t>::max(), 3, 20, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalDigitCount(c.value), c.digit_count) << c.value;
    // Written into the middle of a marked buffer: nothing outside changes.
    std::string buffer(40, '#');
    // The result points just past the last digit. The longest text, 20 digits from offset 5, ends
    // at 25, well inside the 40 bytes.
    char* const end = WriteZeroPadded(c.value, c.width, buffer.data() + 5);
    const std::string expected = std::string(5, '#') + c.text;
    EXPECT_EQ(end - buffer.data(), static_cast<std::ptrdiff_t>(expected.size())) << c.value;
    // Comparing the whole buffer also catches a terminating NUL written after the digits.
    EXPECT_EQ(buffer, expected + std::string(40 - expected.size(), '#')) << c.value;
    std::string appended;
    AppendZeroPadded(c.value, c.width, &appended);
    EXPECT_EQ(appended, c.text);
  }
}

// The cases where "%.15g" is easiest to get wrong; the text forms' tests
// compare many more values with the C library's own printf.
TEST(DigitsTest, General15RoundsTheDoublesOwnValueHalfToEven) {
  struct Case {
    double value;
    char point;
    const char* text;
  };
  // Near 1e14 and 2e14 doubles are spaced finely enough to hold .5 exactly, so those ties are
  // real. By contrast 999999999999999.4 is stored as 999999999999999.375 and rounds down. Trailing
  // zeros are dropped: 0.30000000000000004 becomes 0.300000000000000 at 15 digits, then 0.3.
  const Case cases[] = {
      {0.1, '.', "0.1"},
      {1.0 / 3, ',', "0,333333333333333"},
      {0.30000000000000004, '.', "0.3"},
      {123456.789, ',', "123456,789"},
      // Exactly halfway between two 15-digit numbers: to the even one.
      {100000000000000.5, '.', "100000000000000"},
      {100000000000001.5, '.', "100000000000002"},
      {200000000000000.5, '.', "200000000000000"},
      {200000000000001.5, '.', "200000000000002"},
      // Fifteen nines rounding up to the next power of ten, which changes
      // the form when it crosses 1e15 or 1e-4.
      {999999999999999.5, '.', "1e+15"},
      {999999999999999.4, '.', "999999999999999"},
      {99999.999999999985, '.', "100000"},
      {9.9999999999999991e-05, '.', "0.0001"},
      // Exponents of at least two digits, below 1e-4 and from 1e15 on.
      {1e-05, '.', "1e-05"},
      {2.5e-05, ',', "2,5e-05"},
      {9.87654321098765432e-05, '.', "9.87654321098765e-05"},
      {0.000123456789012345678, '.', "0.000123456789012346"},
      {6.6666666666666666e-06, ',', "6,66666666666667e-06"},
      {-2.5e-7, ',', "-2,5e-07"},
      {1e15, '.', "1e+15"},
      {1e100, '.', "1e+100"},
      {std::numeric_limits<double>::max(), '.', "1.79769313486232e+308"},
      {std::numeric_limits<double>::denorm_min(), ',', "4,94065645841247e-324"},
      {-0.0, '.', "-0"},
      {std::numeric_limits<double>::infinity(), '.', "inf"},
      {-std::numeric_limits<double>::infinity(), ',', "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), '.', "nan"},
  };
  for (const Case& c : cases) {
    std::string text = "=";
    AppendGeneral15(c.value, c.point, &text);
    EXPECT_EQ(text, std::string("=") + c.text) << c.text;
  }
}

// The two UTF-8 letters below end in 0x89 and 0xA9, which differ only in bit 0x20, as ASCII cases
// do; folding that bit without a letter check would make them equal.
TEST(AsciiTest, ComparisonsIgnoreOnlyAsciiCase) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase(".XmL", ".xml"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(".xm", ".xml"));
  // Bytes of other characters compare as they are.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(IsXmlSpace('\r'));
  // The C library's isspace accepts a vertical tab, but XML white space is only space, tab,
  // carriage return and line feed.
  EXPECT_FALSE(IsXmlSpace('\v'));
  EXPECT_TRUE(IsAsciiDigit('9'));
  // The slash is the character just before '0', so it tests the lower bound of the range.
  EXPECT_FALSE(IsAsciiDigit('/'));
}

}  // namespace
}  // namespace tambrel
