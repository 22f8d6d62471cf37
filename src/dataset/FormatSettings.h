#pragma once

#include <string>
#include <string_view>

#include "dataset/DateTimePatterns.h"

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
};

// True for a character that can serve as the decimal separator: ASCII
// punctuation other than the signs, so that a number's text stays unambiguous.
bool IsUsableDecimalSeparator(char c);

// The locale mappings behind FromLocale, given the C library's texts
// (nl_langinfo RADIXCHAR, D_FMT and T_FMT) so that they can be checked
// without installing locales.
char DecimalSeparatorFromLocale(std::string_view radix);
std::string ShortDateFormatFromLocale(std::string_view d_fmt);
std::string LongTimeFormatFromLocale(std::string_view t_fmt);

// The same mappings for Windows' pictures (LOCALE_SSHORTDATE such as
// "dd/MM/yyyy", LOCALE_STIMEFORMAT such as "HH:mm:ss"), in UTF-8: d, dd, M,
// MM, any run of y; H, HH, m, mm, s, ss; text in single quotes ('' is a
// quote) and other characters that are no ASCII letter or digit as
// separators. Day and month names, eras, letters in the text and 12-hour
// clocks (h, t) give the default. The decimal separator (LOCALE_SDECIMAL)
// goes through DecimalSeparatorFromLocale.
std::string ShortDateFormatFromWindowsPicture(std::string_view picture);
std::string LongTimeFormatFromWindowsPicture(std::string_view picture);

}  // namespace tambrel::dataset
