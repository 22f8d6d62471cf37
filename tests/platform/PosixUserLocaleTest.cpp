/*
 * Reads the user's locale under a chosen LC_ALL and compares the notation, decimal separator,
 * short date and time with literal texts. One test uses locales expected to exist, the other a
 * name expected to be missing, where the texts must be empty while the notation stays kPosix.
 */
#include "platform/UserLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "support/ScopedLcAll.h"

namespace tambrel {
namespace {

using testing::ScopedLcAll;

// The C library's own texts come through unchanged, in its notation; the
// mapping to patterns is FormatSettings' business.
TEST(PosixUserLocaleTest, ReadsTheCLibrarysTextsOfTheLocaleTheEnvironmentNames) {
  // A null locale only queries the current setting. The answer is copied into a string because
  // later setlocale calls may overwrite the library's buffer.
  const std::string process_locale = std::setlocale(LC_ALL, nullptr);
  for (const char* name : {"C", "C.UTF-8"}) {
    const ScopedLcAll locale(name);
    const UserLocale user = ReadUserLocale();
    EXPECT_EQ(user.notation, UserLocale::Notation::kPosix) << name;
    EXPECT_EQ(user.decimal_separator, ".") << name;
    EXPECT_EQ(user.short_date, "%m/%d/%y") << name;
    EXPECT_EQ(user.time, "%H:%M:%S") << name;
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), process_locale);
}

TEST(PosixUserLocaleTest, ALocaleThatIsNotInstalledSaysNothing) {
  const ScopedLcAll missing("xx_YY.UTF-8");
  const UserLocale user = ReadUserLocale();
  EXPECT_EQ(user.notation, UserLocale::Notation::kPosix);
  EXPECT_EQ(user.decimal_separator, "");
  EXPECT_EQ(user.short_date, "");
  EXPECT_EQ(user.time, "");
}

}  // namespace
}  // namespace tambrel
