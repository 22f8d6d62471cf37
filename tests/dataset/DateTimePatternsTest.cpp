#include "dataset/DateTimePatterns.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tambrel::dataset {
namespace {

using namespace tambrel::packet;

TEST(DateTimePatternsTest, CompilesOnlyCompletePatterns) {
  EXPECT_TRUE(DatePattern::Compile("dd/mm/yyyy"));
  EXPECT_TRUE(DatePattern::Compile("DD.MM.YY"));  // either case; any run of y is four digits
  EXPECT_FALSE(DatePattern::Compile("dd/mm"));
  EXPECT_FALSE(DatePattern::Compile("ddd/mm/yyyy"));
  EXPECT_FALSE(DatePattern::Compile("dd/mm/yyyy dd"));
  EXPECT_FALSE(DatePattern::Compile("dd1mm/yyyy"));
  EXPECT_TRUE(TimePattern::Compile("h:nn:ss.zzz"));
  EXPECT_FALSE(TimePattern::Compile("hh:nn"));
  EXPECT_FALSE(TimePattern::Compile("hhh:nn:ss"));
  EXPECT_FALSE(TimePattern::Compile("hh:nn:ss.zzz.zzz"));
}

TEST(DateTimePatternsTest, DatePatternWritesAndReads) {
  const DatePattern pattern = *DatePattern::Compile("DD.MM.YY");
  std::string text = "prefix ";
  pattern.Append(CivilDate{5, 3, 7}, &text);
  EXPECT_EQ(text, "prefix 07.03.0005");

  std::string_view rest = "7.3.2024 tail";
  CivilDate date;
  ASSERT_TRUE(pattern.Read(&rest, &date));
  EXPECT_EQ(rest, " tail");
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 7);

  rest = "31.04.2024";
  EXPECT_FALSE(pattern.Read(&rest, &date));
  EXPECT_EQ(rest, "31.04.2024");
}

TEST(DateTimePatternsTest, TimePatternMayLeaveOutSecondsAndMilliseconds) {
  const TimePattern pattern = *TimePattern::Compile("hh:nn:ss.zzz");
  struct Case {
    const char* text;
    std::optional<int64_t> milliseconds;
    const char* rest;
  } cases[] = {
      {"01:02:03.004", 3'723'004, ""}, {"1:2:3.004 x", 3'723'004, " x"},
      {"01:02:03", 3'723'000, ""},     {"01:02", 3'720'000, ""},
      {"01:02:", 3'720'000, ":"},      {"01", std::nullopt, ""},
      {"1:2:3.4", 3'723'000, ".4"},    {"23:59:60", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::string_view rest = c.text;
    int64_t milliseconds = -1;
    const bool read = pattern.Read(&rest, &milliseconds);
    EXPECT_EQ(read ? std::optional<int64_t>(milliseconds) : std::nullopt, c.milliseconds) << c.text;
    if (read) {
      EXPECT_EQ(rest, c.rest) << c.text;
    }
  }

  std::string text;
  pattern.Append(86'399'999, &text);
  EXPECT_EQ(text, "23:59:59.999");
}

}  // namespace
}  // namespace tambrel::dataset
