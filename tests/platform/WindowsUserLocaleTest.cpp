#include "platform/UserLocale.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dataset/FormatSettings.h"

namespace tambrel {
namespace {

// A text of the locale named `name`, read through the locale's name rather
// than the user-default marker.
std::string TextOfNamedLocale(const wchar_t* name, LCTYPE what) {
  wchar_t text[128];
  const int length = ::GetLocaleInfoEx(name, what, text, 128);
  if (length <= 1) return std::string();
  const std::u8string utf8 = std::filesystem::path(std::wstring(text, length - 1)).u8string();
  return std::string(utf8.begin(), utf8.end());
}

TEST(WindowsUserLocaleTest, ReadsTheUsersDecimalSeparatorDateAndTimePictures) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
  const UserLocale texts = ReadUserLocale();
  EXPECT_EQ(texts.notation, UserLocale::Notation::kWindows);
  EXPECT_FALSE(texts.decimal_separator.empty());
  EXPECT_FALSE(texts.short_date.empty());
  EXPECT_FALSE(texts.time.empty());
  EXPECT_EQ(texts.decimal_separator, TextOfNamedLocale(name, LOCALE_SDECIMAL));
  EXPECT_EQ(texts.short_date, TextOfNamedLocale(name, LOCALE_SSHORTDATE));
  EXPECT_EQ(texts.time, TextOfNamedLocale(name, LOCALE_STIMEFORMAT));
}

// FromLocale takes the user's pictures through the mappings, whose cases
// FormatSettingsTest covers, and ends with patterns that compile.
TEST(WindowsUserLocaleTest, FromLocaleMapsTheUsersPictures) {
  const UserLocale texts = ReadUserLocale();
  const dataset::FormatSettings settings = dataset::FormatSettings::FromLocale();
  const dataset::FormatSettings mapped = dataset::FormatSettings::FromUserLocale(texts);
  EXPECT_EQ(settings.decimal_separator, dataset::DecimalSeparatorFromLocale(texts.decimal_separator));
  EXPECT_EQ(settings.short_date_format, mapped.short_date_format);
  EXPECT_EQ(settings.long_time_format, mapped.long_time_format);
  EXPECT_TRUE(dataset::DatePattern::Compile(settings.short_date_format).has_value());
  EXPECT_TRUE(dataset::TimePattern::Compile(settings.long_time_format).has_value());
}

}  // namespace
}  // namespace tambrel
