// Windows' rules for names, which the Windows file functions and the tests'
// strict model of Windows apply on every system.

#include "platform/PathRules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/StatusAssertions.h"

namespace tambrel {
namespace {

TEST(PathRulesTest, ReservedNamesAreTheDevicesAndNamesEndingInADotOrABlank) {
  struct Case {
    std::string name;
    bool reserved;
  };
  const std::vector<Case> cases = {
      // The devices, bare or with any extension, in any case.
      {"CON", true},
      {"con", true},
      {"cOn", true},
      {"PRN", true},
      {"AUX", true},
      {"NUL", true},
      {"CON.kxd", true},
      {"nul.txt", true},
      {"Aux.tar.gz", true},
      {"prn.", true},
      {"COM1", true},
      {"com9.kxd", true},
      {"LPT1", true},
      {"Lpt9.kxd", true},
      // Blanks before the extension still reach the device.
      {"CON .kxd", true},
      {"nul   .txt", true},
      // Names that only look like devices.
      {"COM0", false},
      {"LPT0.kxd", false},
      {"COM10", false},
      {"lpt10.kxd", false},
      {"COM", false},
      {"CO", false},
      {"CONSOLE", false},
      {"console.kxd", false},
      {"NULL", false},
      {"xcon", false},
      {"con_arquivo.kxd", false},
      {".con", false},
      {".kxd", false},
      {"arquivo.kxd", false},
      // Windows drops a final dot or blank, and would reach another file.
      {"arquivo.kxd.", true},
      {"arquivo.kxd ", true},
      {"arquivo...", true},
      {"arquivo. .", true},
      // The folder entries and a folder's own name pass: the file calls
      // refuse them.
      {".", false},
      {"..", false},
      {"", false},
      {"C:\\projeto\\", false},
      {"projeto/", false},
      {"projeto/.", false},
      {"C:\\projeto\\..", false},
      // Only the last part counts, after a backslash, a slash or a drive.
      {"C:\\projeto\\CON.kxd", true},
      {"/home/ana/nul", true},
      {"projeto\\com1", true},
      {"C:con", true},
      {"C:\\CON\\arquivo.kxd", false},
      {"nul/arquivo.kxd", false},
      {"projeto.\\arquivo.kxd", false},
      {"projeto /arquivo.kxd", false},
      {"C:\\projeto\\arquivo.kxd.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    const Status status = CheckWindowsName(c.name);
    if (!c.reserved) {
      EXPECT_OK(status);
      continue;
    }
    EXPECT_TRUE(status.IsInvalidArgument()) << status.message();
    // The reason quotes the part that is refused.
    const std::string last = c.name.substr(c.name.find_last_of("\\/:") + 1);
    EXPECT_NE(status.message().find("\"" + last + "\""), std::string::npos) << status.message();
  }
}

TEST(PathRulesTest, OnlyPathsPastTheClassicLimitTakeTheLongForm) {
  // A path of exactly `length` characters that starts with `start`.
  const auto path_of = [](const std::wstring& start, size_t length) {
    std::wstring path = start;
    while (path.size() < length) path += path.size() % 9 == 8 ? L'\\' : L'a';
    path.back() = L'z';
    return path;
  };
  const std::wstring drive_259 = path_of(L"C:\\projeto\\", kClassicPathLimit - 1);
  const std::wstring drive_260 = path_of(L"C:\\projeto\\", kClassicPathLimit);
  const std::wstring drive_long = path_of(L"D:\\", 1000);
  const std::wstring unc_259 = path_of(L"\\\\servidor\\pasta\\", kClassicPathLimit - 1);
  const std::wstring unc_260 = path_of(L"\\\\servidor\\pasta\\", kClassicPathLimit);
  const std::wstring prefixed = path_of(L"\\\\?\\C:\\projeto\\", 400);
  const std::wstring prefixed_unc = path_of(L"\\\\?\\UNC\\servidor\\pasta\\", 400);
  const std::wstring device = path_of(L"\\\\.\\C:\\projeto\\", 400);
  const std::wstring pipe = path_of(L"\\\\.\\pipe\\", 300);
  struct Case {
    const char* what;
    std::wstring full_path;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"empty", L"", L""},
      {"a short drive path", L"C:\\projeto\\objeto.kxd", L"C:\\projeto\\objeto.kxd"},
      {"a short UNC path", L"\\\\servidor\\pasta\\a.kxd", L"\\\\servidor\\pasta\\a.kxd"},
      {"a drive path that fits with its NUL", drive_259, drive_259},
      {"a drive path one too long", drive_260, L"\\\\?\\" + drive_260},
      {"a much longer drive path", drive_long, L"\\\\?\\" + drive_long},
      {"a UNC path that fits", unc_259, unc_259},
      {"a UNC path one too long", unc_260, L"\\\\?\\UNC\\" + unc_260.substr(2)},
      {"a path already in the long form", prefixed, prefixed},
      {"a UNC path already in the long form", prefixed_unc, prefixed_unc},
      {"a device path", device, device},
      {"a pipe", pipe, pipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LongPathForm(c.full_path), c.expected) << c.full_path.size() << " characters";
  }
  ASSERT_EQ(drive_259.size(), kClassicPathLimit - 1);
  ASSERT_EQ(unc_260.size(), kClassicPathLimit);
}

}  // namespace
}  // namespace tambrel
