/*
 * Checks the conversion between civil dates and day numbers, in which 0001-01-01 is day 1 and
 * 9999-12-31 is day 3652059. A table of known pairs pins absolute values in both directions, and a
 * walk over the whole range then compares neighbouring days, so that gaps or repeats between the
 * known points show up too. Date validation and the range check for day numbers are tested at
 * their edges.
 */
#include "packet/Calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tambrel::packet {
namespace {

struct KnownDay {
  CivilDate date;
  int64_t day_number;
};

// Day numbers counted independently (proleptic Gregorian ordinals).
constexpr KnownDay kKnownDays[] = {
    {{1, 1, 1}, 1},          {{1, 12, 31}, 365},      {{2, 1, 1}, 366},
    {{4, 2, 29}, 1155},                             // the first leap day
    {{4, 3, 1}, 1156},       {{100, 3, 1}, 36219},  // 100 is no leap year
    {{400, 2, 29}, 145791},  {{1600, 2, 29}, 584082}, {{1899, 12, 30}, 693594},
    {{1970, 1, 1}, 719163},  {{2000, 1, 1}, 730120},  {{2000, 2, 29}, 730179},
    {{2001, 6, 21}, 730657}, {{2005, 6, 9}, 732106},  {{9999, 12, 31}, 3652059},
};

TEST(CalendarTest, KnownDayNumbersBothWays) {
  for (const KnownDay& known : kKnownDays) {
    const CivilDate& date = known.date;
    SCOPED_TRACE(std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
                 std::to_string(date.day));
    EXPECT_EQ(DayNumberFromCivil(date), known.day_number);
    const CivilDate back = CivilFromDayNumber(known.day_number);
    EXPECT_EQ(back.year, date.year);
    EXPECT_EQ(back.month, date.month);
    EXPECT_EQ(back.day, date.day);
  }
}

TEST(CalendarTest, ValidDates) {
  struct Case {
    int year, month, day;
    bool valid;
  };
  // A century year is a leap year when 400 divides it: 2000-02-29 is valid, 1900-02-29 and
  // 2100-02-29 are not. Years outside 1 to 9999 are refused, as are month 0 and day 0.
  constexpr Case kCases[] = {
      {2000, 2, 29, true},  {2004, 2, 29, true},  {1900, 2, 29, false}, {2100, 2, 29, false},
      {2001, 2, 29, false}, {2001, 4, 30, true},  {2001, 4, 31, false}, {2001, 12, 31, true},
      {2001, 13, 1, false}, {2001, 0, 1, false},  {2001, 1, 0, false},  {1, 1, 1, true},
      {0, 12, 31, false},   {9999, 12, 31, true}, {10000, 1, 1, false}, {-1, 1, 1, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsValidCivilDate(c.year, c.month, c.day), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(CalendarTest, EveryDayOfTheRangeRoundTripsAndFollowsTheDayBefore) {
  int mismatches = 0;
  CivilDate previous = CivilFromDayNumber(1);
  for (int64_t day = 2; day <= 3652059; ++day) {
    const CivilDate date = CivilFromDayNumber(day);
    const bool next_day =
        date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
    // This accepts the first of the next month after whatever day came before, so the lengths of
    // the months rest on the round trip and on the known days.
    const bool next_month =
        date.year == previous.year && date.month == previous.month + 1 && date.day == 1;
    const bool next_year = date.year == previous.year + 1 && date.month == 1 && date.day == 1 &&
                           previous.month == 12 && previous.day == 31;
    if (!IsValidCivilDate(date.year, date.month, date.day) || DayNumberFromCivil(date) != day ||
        !(next_day || next_month || next_year)) {
      // Reports the first five mismatches one by one, as a broken conversion could print millions,
      // but counts the rest too.
      if (++mismatches <= 5) ADD_FAILURE() << "day number " << day;
    }
    previous = date;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(previous.year, 9999);
}

TEST(CalendarTest, Range) {
  EXPECT_FALSE(IsDayNumberInRange(INT64_MIN));
  EXPECT_FALSE(IsDayNumberInRange(-1));
  EXPECT_FALSE(IsDayNumberInRange(0));
  EXPECT_TRUE(IsDayNumberInRange(1));
  EXPECT_TRUE(IsDayNumberInRange(3652059));
  EXPECT_FALSE(IsDayNumberInRange(3652060));
  EXPECT_FALSE(IsDayNumberInRange(INT64_MAX));
}

}  // namespace
}  // namespace tambrel::packet
