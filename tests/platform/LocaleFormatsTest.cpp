#include "platform/LocaleFormats.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tambrel {
namespace {

// What the locale reading says and what it leaves to the patterns: it gives
// nothing for what the letters cannot say, but a translation that names a
// part twice or not at all is still a translation (FormatSettings then
// falls back to its default).
TEST(LocaleFormatsTest, GivesNothingOnlyForWhatThePatternLettersCannotSay) {
  EXPECT_EQ(DatePatternFromPosixFormat("%d %b %Y"), std::nullopt);  // a month name
  EXPECT_EQ(DatePatternFromPosixFormat("%d/%m/%Y%"), std::nullopt);
  EXPECT_EQ(DatePatternFromPosixFormat("%d/%m"), std::optional<std::string>("dd/mm"));
  EXPECT_EQ(TimePatternFromPosixFormat("%I:%M:%S %p"), std::nullopt);  // 12-hour clock
  EXPECT_EQ(TimePatternFromPosixFormat("%H.%M"), std::optional<std::string>("hh.nn.ss"));
  EXPECT_EQ(DatePatternFromWindowsPicture("dd/MMM/yyyy"), std::nullopt);
  EXPECT_EQ(DatePatternFromWindowsPicture("'d"), std::nullopt);  // ends inside a quote
  EXPECT_EQ(DatePatternFromWindowsPicture("dd/dd/yyyy"), std::optional<std::string>("dd/dd/yyyy"));
  EXPECT_EQ(TimePatternFromWindowsPicture("h:mm tt"), std::nullopt);
  EXPECT_EQ(TimePatternFromWindowsPicture("HH:mm"), std::optional<std::string>("hh:nn:ss"));
}

TEST(LocaleFormatsTest, ReadsEachLocaleInItsOwnNotation) {
  UserLocale posix;
  posix.notation = UserLocale::Notation::kPosix;
  posix.short_date = "%d/%m/%Y";
  posix.time = "%H:%M:%S";
  EXPECT_EQ(DatePatternOf(posix), std::optional<std::string>("dd/mm/yyyy"));
  EXPECT_EQ(TimePatternOf(posix), std::optional<std::string>("hh:nn:ss"));

  UserLocale windows = posix;  // the same texts are no Windows picture
  windows.notation = UserLocale::Notation::kWindows;
  EXPECT_EQ(DatePatternOf(windows), std::nullopt);
  windows.short_date = "dd/MM/yyyy";
  windows.time = "HH:mm:ss";
  EXPECT_EQ(DatePatternOf(windows), std::optional<std::string>("dd/mm/yyyy"));
  EXPECT_EQ(TimePatternOf(windows), std::optional<std::string>("hh:nn:ss"));
}

}  // namespace
}  // namespace tambrel
