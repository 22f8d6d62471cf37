/*
 * Checks how a path becomes a program title: the folders are dropped, the file name is cut at its
 * first full stop, and its first character is kept while the rest goes to lower case. A table of
 * paths drives one test, and another uses the path of the test program itself.
 */
#include "win32/ApplicationTitle.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tambrel::win32 {
namespace {

struct TitleCase {
  const wchar_t* path;
  const wchar_t* title;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FileNameCutAtFirstFullStopRestInLowerCase) {
  EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

// "tambrel.backup.exe" gives "tambrel", not "tambrel.backup", and ".hidden.exe" gives nothing
// because its first full stop is also its first character. The accented case needs lower-casing
// beyond ASCII.
INSTANTIATE_TEST_SUITE_P(
    Paths, ApplicationTitleTest,
    ::testing::Values(TitleCase{L"C:\\Program Files\\Tambrel\\Tambrel.exe", L"Tambrel"},
                      TitleCase{L"Z:\\work\\bin\\TAMBREL.EXE", L"Tambrel"},
                      TitleCase{L"C:/mixed\\slashes/tambrel.backup.exe", L"tambrel"},
                      TitleCase{L"C:\\dir.with.dots\\NoExtension", L"Noextension"},
                      TitleCase{L"\\\\server\\share\\\u00c9COLE \u00c7\u00c3O.exe",
                                L"\u00c9cole \u00e7\u00e3o"},
                      TitleCase{L"Bare.exe", L"Bare"},
                      TitleCase{L"C:\\x\\.hidden.exe", L""},
                      TitleCase{L"C:\\x\\", L""},
                      TitleCase{L"", L""}));

TEST(ApplicationTitle, OfTheRunningExecutable) {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // GetModuleFileNameW returns 0 when it fails.
  ASSERT_GT(length, 0u);
  // The first character stays as it is.
  EXPECT_EQ(ApplicationTitle(std::wstring(path, length)), L"tambrel_win32_tests");
}

}  // namespace
}  // namespace tambrel::win32
