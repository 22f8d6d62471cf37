#pragma once

#include <string>
#include <string_view>

#include "dataset/DateTimePatterns.h"
#include "platform/UserLocale.h"

namespace tambrel::dataset {

// How numbers, dates and times look as text. One value is built once (from
// the user's locale, or explicitly in tests) and shared by every field, so no
// format is parsed again per value. The date and time formats are patterns
// in the letters of DateTimePatterns.h.
struct FormatSettings {
  // An ASCII punctuation character other than '+' and '-'.
  char decimal_separator = '.';
  std::string short_date_format = "yyyy-mm-dd";
  std::string long_time_format = "hh:nn:ss";

  // The user's locale (platform/UserLocale.h), read without touching the
  // process's global locale: on POSIX systems LC_NUMERIC for the decimal
  // separator and LC_TIME for the date and time formats; on Windows the
  // user's decimal separator, short date and time formats. The year always
  // has four digits and the time always shows the seconds; a 12-hour time
  // format becomes "hh:nn:ss", as the patterns know no AM/PM. Falls back to the
  // defaults above for what the locale does not say in terms the patterns
  // can express, and for all of it when the user's locale is not installed.
  static FormatSettings FromLocale();

  // FromLocale for the locale texts `user` (ReadUserLocale), in either
  // system's notation: the decimal separator through
  // DecimalSeparatorFromLocale, the formats as platform/LocaleFormats.h
  // reads them when they compile as patterns, else the defaults above.
  static FormatSettings FromUserLocale(const UserLocale& user);
};

// True for a character that can serve as the decimal separator: ASCII
// punctuation other than the signs, so that a number's text stays unambiguous.
bool IsUsableDecimalSeparator(char c);

// The decimal separator a locale's text gives (UserLocale's): its one
// character when usable, else '.'.
char DecimalSeparatorFromLocale(std::string_view radix);

}  // namespace tambrel::dataset
