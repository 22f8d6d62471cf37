#include "base/Digits.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/Ascii.h"

namespace tambrel {
namespace {

TEST(DigitsTest, DecimalAndZeroPadded) {
  std::string text;
  AppendDecimal(std::numeric_limits<int64_t>::min(), &text);
  text += ' ';
  AppendDecimal(std::numeric_limits<uint64_t>::max(), &text);
  text += ' ';
  AppendZeroPadded(7, 3, &text);
  text += ' ';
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
  AppendShortestDouble(-0.0, &text);
  EXPECT_EQ(text, "0.1 1e+20 -0");
}

TEST(AsciiTest, ComparisonsIgnoreOnlyAsciiCase) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase(".XmL", ".xml"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(".xm", ".xml"));
  // Bytes of other characters compare as they are.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(IsXmlSpace('\r'));
  EXPECT_FALSE(IsXmlSpace('\v'));
  EXPECT_TRUE(IsAsciiDigit('9'));
  EXPECT_FALSE(IsAsciiDigit('/'));
}

}  // namespace
}  // namespace tambrel
