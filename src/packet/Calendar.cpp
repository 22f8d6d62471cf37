/*
 * Converts between day numbers and civil dates with integer arithmetic alone, and appends dates
 * and times as zero-padded digits. Both directions work in the March-based count, where one linear
 * formula gives the month starts and the leap day needs no special case. Date text goes through
 * CivilFromDayNumber, so an out-of-range day number prints as 0001-01-01.
 */
#include "packet/Calendar.h"

#include "base/Digits.h"

namespace tambrel::packet {
namespace {

// The conversions count days from 0000-03-01 in 400-year eras of 146,097
// days, with each year starting in March so that the leap day falls at the
// end of it. 0001-01-01 is day 306 of that count.
constexpr int64_t kDaysPerEra = 146'097;
constexpr int64_t kEpochShift = 305;  // day number = days since 0000-03-01 - 305

constexpr int64_t kFirstDayNumber = 1;         // 0001-01-01
constexpr int64_t kLastDayNumber = 3'652'059;  // 9999-12-31

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

// Rounds down where / truncates toward zero: -1 over 400 gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool IsValidCivilDate(int year, int month, int day) {
  // The month is checked first because DaysInMonth indexes its table with month - 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(year, month);
}

int64_t DayNumberFromCivil(CivilDate date) {
  // January and February close the previous March-based year, so 0001-01-01 falls in year 0.
  const int64_t year = static_cast<int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(year, 400);
  const int64_t year_of_era = year - era * 400;
  const int64_t month_from_march = date.month > 2 ? date.month - 3 : date.month + 9;
  // The fraction gives the days before the month: 0 for March, 31 for April, 61 for May.
  const int64_t day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerEra + day_of_era - kEpochShift;
}

CivilDate CivilFromDayNumber(int64_t day_number) {
  // Outside the range the year would not fit an int; callers check first.
  if (!IsDayNumberInRange(day_number)) return CivilDate{};
  const int64_t days = day_number + kEpochShift;
  // Plain division is enough: the range check leaves `days` at 306 or more.
  const int64_t era = days / kDaysPerEra;
  const int64_t day_of_era = days - era * kDaysPerEra;
  // Takes out the leap days before dividing by 365. Day 1460, the leap day ending year 3, gives
  // 1459 / 365 = 3; uncorrected it would give 4.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula: day 30 gives 152 / 153 = 0, March, and day 31 gives 157 / 153 = 1,
  // April.
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  date.month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  date.year = static_cast<int>(year_of_era + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

bool IsDayNumberInRange(int64_t day_number) {
  return day_number >= kFirstDayNumber && day_number <= kLastDayNumber;
}

void AppendDateDigits(int64_t day_number, std::string_view separator, std::string* out) {
  const CivilDate date = CivilFromDayNumber(day_number);
  AppendZeroPadded(static_cast<uint64_t>(date.year), 4, out);
  out->append(separator);
  AppendZeroPadded(static_cast<uint64_t>(date.month), 2, out);
  out->append(separator);
  AppendZeroPadded(static_cast<uint64_t>(date.day), 2, out);
}

void AppendTimeDigits(int64_t milliseconds, std::string_view before_milliseconds,
                      std::string* out) {
  const auto ms = static_cast<uint64_t>(milliseconds);
  // Hours are not reduced modulo 24, so 86,400,000 would give 24. For 49,507,123 the parts are 13,
  // 45, 7 and 123.
  AppendZeroPadded(ms / 3'600'000, 2, out);
  out->push_back(':');
  AppendZeroPadded(ms / 60'000 % 60, 2, out);
  out->push_back(':');
  AppendZeroPadded(ms / 1000 % 60, 2, out);
  out->append(before_milliseconds);
  AppendZeroPadded(ms % 1000, 3, out);
}

}  // namespace tambrel::packet
