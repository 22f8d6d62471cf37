#include "dataset/FormatSettings.h"

#include "base/Ascii.h"
#include "platform/LocaleFormats.h"

namespace tambrel::dataset {
namespace {

constexpr std::string_view kDefaultDateFormat = "yyyy-mm-dd";
constexpr std::string_view kDefaultTimeFormat = "hh:nn:ss";

// A pattern the locale gave, when it compiles; else the default.
std::string UsableDateFormat(const std::optional<std::string>& pattern) {
  return pattern && DatePattern::Compile(*pattern) ? *pattern : std::string(kDefaultDateFormat);
}

std::string UsableTimeFormat(const std::optional<std::string>& pattern) {
  return pattern && TimePattern::Compile(*pattern) ? *pattern : std::string(kDefaultTimeFormat);
}

}  // namespace

bool IsUsableDecimalSeparator(char c) {
  return c > ' ' && c < 0x7F && !IsAsciiDigit(c) && !IsAsciiLetter(c) && c != '+' && c != '-';
}

char DecimalSeparatorFromLocale(std::string_view radix) {
  // A separator of more than one byte (some locales use U+066B) cannot be a
  // char; such locales get the default.
  return radix.size() == 1 && IsUsableDecimalSeparator(radix[0]) ? radix[0] : '.';
}

FormatSettings FormatSettings::FromLocale() { return FromUserLocale(ReadUserLocale()); }

FormatSettings FormatSettings::FromUserLocale(const UserLocale& user) {
  FormatSettings settings;
  settings.decimal_separator = DecimalSeparatorFromLocale(user.decimal_separator);
  settings.short_date_format = UsableDateFormat(DatePatternOf(user));
  settings.long_time_format = UsableTimeFormat(TimePatternOf(user));
  return settings;
}

}  // namespace tambrel::dataset
