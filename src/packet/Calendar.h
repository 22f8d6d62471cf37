#pragma once

#include <cstdint>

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

}  // namespace tambrel::packet
