// The steps of the text forms that lose something, one by one, at their
// edges. TextFormsTest covers them again through ToText and FromText.

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "dataset/TextForms.h"

namespace tambrel::dataset {
namespace {

using std::string_literals::operator""s;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(TextLossStepsTest, FixedTextKeepsAtMostFourDecimals) {
  EXPECT_EQ(FixedTextDecimals(-3), 0);
  EXPECT_EQ(FixedTextDecimals(0), 0);
  EXPECT_EQ(FixedTextDecimals(2), 2);
  EXPECT_EQ(FixedTextDecimals(4), 4);
  EXPECT_EQ(FixedTextDecimals(6), 4);
  EXPECT_EQ(FixedTextDecimals(30), 4);
}

TEST(TextLossStepsTest, RescaleRoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit) {
  const struct {
    int64_t value;
    int from, to;
    int64_t result;
  } cases[] = {
      {15, 1, 3, 1500},
      {125, 2, 1, 13},
      {-125, 2, 1, -13},
      {124, 2, 1, 12},
      {-124, 2, 1, -12},
      {kMin, 18, 0, -9},
      {kMax, 1, 0, 922337203685477581},
      {kMin, 1, 0, -922337203685477581},
      {-922337203685477580, 0, 1, -9223372036854775800},
  };
  for (const auto& c : cases) {
    int64_t result = 0;
    EXPECT_TRUE(RescaleFixed(c.value, c.from, c.to, &result)) << c.value;
    EXPECT_EQ(result, c.result) << c.value << " from " << c.from << " to " << c.to;
  }
  int64_t untouched = 7;
  EXPECT_FALSE(RescaleFixed(kMax, 0, 1, &untouched));
  EXPECT_FALSE(RescaleFixed(-922337203685477581, 0, 1, &untouched));
  EXPECT_FALSE(RescaleFixed(10, 0, 18, &untouched));
  EXPECT_EQ(untouched, 7);
}

TEST(TextLossStepsTest, FixedTextAndItsReadingBack) {
  std::string text;
  AppendFixedText(kMin, 18, ',', &text);
  EXPECT_EQ(text, "-9,2234");
  text.clear();
  AppendFixedText(5, 6, '.', &text);  // 0.000005 keeps no digit
  EXPECT_EQ(text, "0");
  text.clear();
  AppendFixedText(-50, 6, '.', &text);
  EXPECT_EQ(text, "-0.0001");
  text = "x";
  AppendFixedText(64600, 2, '.', &text);
  EXPECT_EQ(text, "x646");

  int64_t value = 0;
  EXPECT_TRUE(ReadFixedText(" -0,0001 ", ',', 6, &value));
  EXPECT_EQ(value, -100);
  EXPECT_TRUE(ReadFixedText("12.35", '.', 1, &value));
  EXPECT_EQ(value, 124);
  EXPECT_FALSE(ReadFixedText("10", '.', 18, &value));
  EXPECT_FALSE(ReadFixedText("1,5", '.', 2, &value));
}

TEST(TextLossStepsTest, FloatTextHasFifteenDigitsAndReadsBack) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  std::string text;
  AppendFloatText(kLargest, ',', &text);
  EXPECT_EQ(text, "1,79769313486231e+308");
  text.clear();
  EXPECT_EQ(ThroughFloatText(-kLargest, &text), -1.79769313486231e308);
  EXPECT_EQ(text, "-1.79769313486231e+308");
  text = "a";
  EXPECT_EQ(ThroughFloatText(0.1 + 0.2, &text), 0.3);
  EXPECT_EQ(text, "a0.3");
  text.clear();
  EXPECT_EQ(ThroughFloatText(0.1, &text), 0.1);

  double value = 0;
  EXPECT_TRUE(ReadFloatText(" +1,5 ", ',', &value));
  EXPECT_EQ(value, 1.5);
  EXPECT_FALSE(ReadFloatText("+-1", '.', &value));
  EXPECT_FALSE(ReadFloatText("1.5", ',', &value));
}

TEST(TextLossStepsTest, CutsAtTheNulAndToAWidth) {
  EXPECT_EQ(CutAtNul("ab\0c\0"s), "ab");
  EXPECT_EQ(CutAtNul("abc"), "abc");
  EXPECT_EQ(CutAtNul("\0abc"s), "");
  EXPECT_EQ(CutToCharacters("çãoç", 2), "çã");
  EXPECT_EQ(CutToCharacters("日本語", 5), "日本語");
  EXPECT_EQ(CutToCharacters("çãoç", 0), "çãoç");
  EXPECT_EQ(CutToBytes("\x01\x02\x03", 2), "\x01\x02");
  EXPECT_EQ(CutToBytes("çã", 1), "\xC3");  // bytes, not characters
  EXPECT_EQ(CutToBytes("abc", 0), "abc");
}

TEST(TextLossStepsTest, ATimeWithoutItsFractionIsItsWholeSecond) {
  EXPECT_EQ(DropFraction(0), 0);
  EXPECT_EQ(DropFraction(999), 0);
  EXPECT_EQ(DropFraction(1000), 1000);
  EXPECT_EQ(DropFraction(45296789), 45296000);
  EXPECT_EQ(DropFraction(86399999), 86399000);
}

TEST(TextLossStepsTest, ADateTimeShowsWholeMilliseconds) {
  EXPECT_EQ(StampMilliseconds(0), 0);
  EXPECT_EQ(StampMilliseconds(1000.4), 1000);
  EXPECT_EQ(StampMilliseconds(1000.5), 1001);
  EXPECT_EQ(StampMilliseconds(63'113'904'000'000.75), 63'113'904'000'001);
}

}  // namespace
}  // namespace tambrel::dataset
