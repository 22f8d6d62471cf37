#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tambrel::packet {

// Day numbers of the packet format: day 1 is 0001-01-01 in the proleptic
// Gregorian calendar.

struct CivilDate {
  int year = 1;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// True for a real date of years 1..9999.
bool IsValidCivilDate(int year, int month, int day);

// The day number of a valid date (years 1..9999).
int64_t DayNumberFromCivil(CivilDate date);

// The date of a day number; day numbers outside years 1..9999 give nothing
// meaningful, so check with IsDayNumberInRange first.
CivilDate CivilFromDayNumber(int64_t day_number);
bool IsDayNumberInRange(int64_t day_number);

inline constexpr int64_t kMillisecondsPerDay = 86'400'000;

// The date of an in-range day number as YYYY, MM and DD joined by
// `separator` ("" gives 20010621, "-" gives 2001-06-21).
void AppendDateDigits(int64_t day_number, std::string_view separator, std::string* out);

// Milliseconds within a day (0 to 86,399,999) as hh:mm:ss, then
// `before_milliseconds` and mmm ("" gives 13:45:07123, "." 13:45:07.123).
void AppendTimeDigits(int64_t milliseconds, std::string_view before_milliseconds,
                      std::string* out);

}  // namespace tambrel::packet
