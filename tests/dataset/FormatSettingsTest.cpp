#include "dataset/FormatSettings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#ifndef _WIN32
#include "support/ScopedLcAll.h"
#endif

namespace tambrel::dataset {
namespace {

// The settings for a locale that gives only this date or time format, in
// the C library's notation or as a Windows picture.
FormatSettings SettingsFor(UserLocale::Notation notation, std::string_view date,
                           std::string_view time) {
  UserLocale user;
  user.notation = notation;
  user.short_date = std::string(date);
  user.time = std::string(time);
  return FormatSettings::FromUserLocale(user);
}

std::string ShortDateFormatFromLocale(std::string_view d_fmt) {
  return SettingsFor(UserLocale::Notation::kPosix, d_fmt, "").short_date_format;
}
std::string LongTimeFormatFromLocale(std::string_view t_fmt) {
  return SettingsFor(UserLocale::Notation::kPosix, "", t_fmt).long_time_format;
}
std::string ShortDateFormatFromWindowsPicture(std::string_view picture) {
  return SettingsFor(UserLocale::Notation::kWindows, picture, "").short_date_format;
}
std::string LongTimeFormatFromWindowsPicture(std::string_view picture) {
  return SettingsFor(UserLocale::Notation::kWindows, "", picture).long_time_format;
}

TEST(FormatSettingsTest, DefaultsAreIsoDatesAnd24HourTime) {
  const FormatSettings settings;
  EXPECT_EQ(settings.decimal_separator, '.');
  EXPECT_EQ(settings.short_date_format, "yyyy-mm-dd");
  EXPECT_EQ(settings.long_time_format, "hh:nn:ss");
}

TEST(FormatSettingsTest, MapsLocaleFormats) {
  struct DateCase {
    const char* d_fmt;
    const char* pattern;
  } dates[] = {
      {"%m/%d/%y", "mm/dd/yyyy"},  // C, en_US
      {"%d/%m/%Y", "dd/mm/yyyy"},  // pt_BR-like
      {"%d.%m.%Y", "dd.mm.yyyy"},  // de_DE-like
      {"%Y-%m-%d", "yyyy-mm-dd"},
      {"%e/%m/%Y", "d/mm/yyyy"},
      {"%D", "mm/dd/yyyy"},
      {"%F", "yyyy-mm-dd"},
      {"%Y年%m月%d日", "yyyy年mm月dd日"},  // non-ASCII literals are kept
      {"%d %b %Y", "yyyy-mm-dd"},          // month names: not expressible
      {"%Ey", "yyyy-mm-dd"},               // era years
      {"%d de %m de %Y", "yyyy-mm-dd"},    // letters would read as numbers
      {"%d/%m", "yyyy-mm-dd"},             // no year
      {"%d/%m/%Y%", "yyyy-mm-dd"},
      {"", "yyyy-mm-dd"},
  };
  for (const DateCase& c : dates)
    EXPECT_EQ(ShortDateFormatFromLocale(c.d_fmt), c.pattern) << c.d_fmt;

  struct TimeCase {
    const char* t_fmt;
    const char* pattern;
  } times[] = {
      {"%H:%M:%S", "hh:nn:ss"},    {"%T", "hh:nn:ss"}, {"%H.%M.%S", "hh.nn.ss"},
      {"%k:%M:%S", "h:nn:ss"},     {"%r", "hh:nn:ss"},  // 12-hour: our patterns have no AM/PM
      {"%I:%M:%S %p", "hh:nn:ss"},                      // likewise
      {"%H:%M", "hh:nn:ss"},                            // seconds are always shown
      {"%H.%M", "hh.nn.ss"},       {"%R", "hh:nn:ss"}, {"%Hh%M", "hh:nn:ss"},  // a letter literal
      {"%X", "hh:nn:ss"},          {"", "hh:nn:ss"},
  };
  for (const TimeCase& c : times)
    EXPECT_EQ(LongTimeFormatFromLocale(c.t_fmt), c.pattern) << c.t_fmt;

  EXPECT_EQ(DecimalSeparatorFromLocale("."), '.');
  EXPECT_EQ(DecimalSeparatorFromLocale(","), ',');
  EXPECT_EQ(DecimalSeparatorFromLocale("\xD9\xAB"), '.');  // U+066B: not one byte
  EXPECT_EQ(DecimalSeparatorFromLocale(""), '.');
  EXPECT_EQ(DecimalSeparatorFromLocale("5"), '.');
}

// Windows' own pictures, as LOCALE_SSHORTDATE and LOCALE_STIMEFORMAT give them.
TEST(FormatSettingsTest, MapsWindowsPictures) {
  struct Case {
    const char* picture;
    const char* pattern;
  };
  const Case dates[] = {
      {"dd/MM/yyyy", "dd/mm/yyyy"},                  // pt-BR, en-GB
      {"M/d/yyyy", "m/d/yyyy"},                      // en-US
      {"yyyy-MM-dd", "yyyy-mm-dd"},                  // sv-SE
      {"d.M.yy", "d.m.yyyy"},                        // two-digit years get four
      {"dd.MM.yyyy", "dd.mm.yyyy"},                  // de-DE
      {"yyyy/M/d", "yyyy/m/d"},                      // ja-JP
      {"yyyy'年'M'月'd'日'", "yyyy年m月d日"},        // quoted non-ASCII text is kept
      {"d' 'MM' 'yyyy", "d mm yyyy"},
      {"dd-MMM-yy", "yyyy-mm-dd"},                   // month names: not expressible
      {"dddd, MMMM d, yyyy", "yyyy-mm-dd"},          // day names
      {"gg yyyy/MM/dd", "yyyy-mm-dd"},               // eras
      {"d 'de' MM 'de' yyyy", "yyyy-mm-dd"},         // letters would read as numbers
      {"dd/MM", "yyyy-mm-dd"},                       // no year
      {"dd/MM/yyyy'", "yyyy-mm-dd"},                 // unclosed quote
      {"", "yyyy-mm-dd"},
  };
  for (const Case& c : dates) {
    EXPECT_EQ(ShortDateFormatFromWindowsPicture(c.picture), c.pattern) << c.picture;
  }
  const Case times[] = {
      {"HH:mm:ss", "hh:nn:ss"},
      {"H:mm:ss", "h:nn:ss"},
      {"HH.mm.ss", "hh.nn.ss"},
      {"H.mm", "h.nn.ss"},                           // seconds are always shown
      {"HH:mm", "hh:nn:ss"},
      {"h:mm:ss tt", "hh:nn:ss"},                    // 12-hour: our patterns have no AM/PM
      {"tt hh:mm:ss", "hh:nn:ss"},
      {"HH' h 'mm", "hh:nn:ss"},                     // a letter in the text
      {"HH:mm:ss.fff", "hh:nn:ss"},                  // unknown letters
      {"", "hh:nn:ss"},
  };
  for (const Case& c : times) {
    EXPECT_EQ(LongTimeFormatFromWindowsPicture(c.picture), c.pattern) << c.picture;
  }
  // LOCALE_SDECIMAL goes through the same rule as the POSIX radix.
  EXPECT_EQ(DecimalSeparatorFromLocale(","), ',');
}

// On POSIX systems the user's locale comes from the environment; the
// Windows reading is checked in WindowsUserLocaleTest.
#ifndef _WIN32
using testing::ScopedLcAll;

TEST(FormatSettingsTest, FromLocaleReadsTheUsersLocaleWithoutChangingTheProcesss) {
  const std::string process_locale = std::setlocale(LC_ALL, nullptr);
  {
    const ScopedLcAll c_locale("C");
    const FormatSettings settings = FormatSettings::FromLocale();
    EXPECT_EQ(settings.decimal_separator, '.');
    EXPECT_EQ(settings.short_date_format, "mm/dd/yyyy");  // "%m/%d/%y", four-digit year
    EXPECT_EQ(settings.long_time_format, "hh:nn:ss");
  }
  {
    // The only other locale this machine may have: the same formats.
    const ScopedLcAll utf8_locale("C.UTF-8");
    const FormatSettings settings = FormatSettings::FromLocale();
    EXPECT_EQ(settings.decimal_separator, '.');
    EXPECT_EQ(settings.short_date_format, "mm/dd/yyyy");
    EXPECT_EQ(settings.long_time_format, "hh:nn:ss");
  }
  {
    // A locale that is not installed says nothing: the defaults.
    const ScopedLcAll missing("xx_YY.UTF-8");
    const FormatSettings settings = FormatSettings::FromLocale();
    EXPECT_EQ(settings.short_date_format, "yyyy-mm-dd");
    EXPECT_EQ(settings.long_time_format, "hh:nn:ss");
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), process_locale);
}
#endif  // _WIN32

}  // namespace
}  // namespace tambrel::dataset
