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
  using enum WindowsNameProblem;
  struct Case {
    std::string name;
    WindowsNameProblem problem;
  };
  const std::vector<Case> cases = {
      // The devices, bare or with any extension, in any case.
      {"CON", kDeviceName},
      {"con", kDeviceName},
      {"cOn", kDeviceName},
      {"PRN", kDeviceName},
      {"AUX", kDeviceName},
      {"NUL", kDeviceName},
      {"CON.kxd", kDeviceName},
      {"nul.txt", kDeviceName},
      {"Aux.tar.gz", kDeviceName},
      {"prn.", kEndsInDotOrBlank},
      {"COM1", kDeviceName},
      {"com9.kxd", kDeviceName},
      {"LPT1", kDeviceName},
      {"Lpt9.kxd", kDeviceName},
      // Blanks before the extension still reach the device.
      {"CON .kxd", kDeviceName},
      {"nul   .txt", kDeviceName},
      // Names that only look like devices.
      {"COM0", kNone},
      {"LPT0.kxd", kNone},
      {"COM10", kNone},
      {"lpt10.kxd", kNone},
      {"COM", kNone},
      {"CO", kNone},
      {"CONSOLE", kNone},
      {"console.kxd", kNone},
      {"NULL", kNone},
      {"xcon", kNone},
      {"con_arquivo.kxd", kNone},
      {".con", kNone},
      {".kxd", kNone},
      {"arquivo.kxd", kNone},
      // Windows drops a final dot or blank, and would reach another file.
      {"arquivo.kxd.", kEndsInDotOrBlank},
      {"arquivo.kxd ", kEndsInDotOrBlank},
      {"arquivo...", kEndsInDotOrBlank},
      {"arquivo. .", kEndsInDotOrBlank},
      // The folder entries and a folder's own name pass: the file calls
      // refuse them.
      {".", kNone},
      {"..", kNone},
      {"", kNone},
      {"C:\\projeto\\", kNone},
      {"projeto/", kNone},
      {"projeto/.", kNone},
      {"C:\\projeto\\..", kNone},
      // Only the last part counts, after a backslash, a slash or a drive.
      {"C:\\projeto\\CON.kxd", kDeviceName},
      {"/home/ana/nul", kDeviceName},
      {"projeto\\com1", kDeviceName},
      {"C:con", kDeviceName},
      {"C:\\CON\\arquivo.kxd", kNone},
      {"nul/arquivo.kxd", kNone},
      {"projeto.\\arquivo.kxd", kNone},
      {"projeto /arquivo.kxd", kNone},
      {"C:\\projeto\\arquivo.kxd.", kEndsInDotOrBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(WindowsNameProblemOf(c.name), c.problem);
    const Status status = CheckWindowsName(c.name);
    if (c.problem == kNone) {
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
