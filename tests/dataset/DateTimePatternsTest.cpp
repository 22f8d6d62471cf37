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

// A pattern said to read back what it writes does so at every edge, and one
// whose numbers touch (or that begins, ends or separates with a blank,
// which the text forms trim or must match) is not said to.
TEST(DateTimePatternsTest, ReadsBackAsWrittenOnlyWhenNumbersStandApart) {
  struct Case {
    const char* pattern;
    bool reads_back;
  };
  const Case dates[] = {
      {"yyyy-mm-dd", true}, {"d/m/yyyy", true}, {"dd.mm.yyyy", true}, {"m-d-yy", true},
      {"dmyyyy", false},    {"ddmmyyyy", false}, {"dd mm yyyy", false}, {"[dd/mm/yyyy", false},
      {"dd/mm/yyyy.", false},
  };
  const CivilDate edges[] = {{1, 1, 1}, {9999, 12, 31}, {2000, 2, 29}, {1999, 11, 5}};
  for (const Case& c : dates) {
    SCOPED_TRACE(c.pattern);
    const std::optional<DatePattern> pattern = DatePattern::Compile(c.pattern);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->ReadsBackAsWritten(), c.reads_back);
    if (!c.reads_back) continue;
    for (const CivilDate& date : edges) {
      std::string text;
      pattern->Append(date, &text);
      std::string_view rest = text;
      CivilDate back;
      ASSERT_TRUE(pattern->Read(&rest, &back)) << text;
      EXPECT_TRUE(rest.empty()) << text;
      EXPECT_EQ(back.year, date.year);
      EXPECT_EQ(back.month, date.month);
      EXPECT_EQ(back.day, date.day);
    }
  }
  // Why touching numbers are left out: 1 December is written "1122000",
  // which does not read back as 1 December.
  const DatePattern touching = *DatePattern::Compile("dmyyyy");
  std::string text;
  touching.Append(CivilDate{2000, 12, 1}, &text);
  EXPECT_EQ(text, "1122000");
  std::string_view rest = text;
  CivilDate back{};
  const bool read = touching.Read(&rest, &back);
  EXPECT_FALSE(read && rest.empty() && back.month == 12 && back.day == 1);

  const Case times[] = {
      {"hh:nn:ss", true}, {"h:n:s.zzz", true}, {"hhnnss", false}, {"hh:nn:ss ", false},
  };
  for (const Case& c : times) {
    SCOPED_TRACE(c.pattern);
    const std::optional<TimePattern> pattern = TimePattern::Compile(c.pattern);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->ReadsBackAsWritten(), c.reads_back);
    if (!c.reads_back) continue;
    for (const int64_t milliseconds : {int64_t{0}, int64_t{999}, int64_t{86'399'999}}) {
      std::string written;
      pattern->Append(milliseconds, &written);
      std::string_view left = written;
      int64_t back_ms = -1;
      ASSERT_TRUE(pattern->Read(&left, &back_ms)) << written;
      EXPECT_TRUE(left.empty());
      EXPECT_EQ(back_ms, pattern->Shown(milliseconds));
    }
  }
}

}  // namespace
}  // namespace tambrel::dataset
