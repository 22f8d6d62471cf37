#include "support/Subprocess.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#endif

#include <gtest/gtest.h>

namespace tambrel::testing {
namespace {

// Each argument alone, and what it becomes on the command line.
struct QuotingCase {
  std::string arg;
  std::string quoted;
};

const QuotingCase kQuotingCases[] = {
    {"plain", "plain"},
    {"C:\\jogo\\mapas\\", "C:\\jogo\\mapas\\"},  // no quotes: backslashes are literal
    {"ção 日本.kxd", "\"ção 日本.kxd\""},
    {"", "\"\""},
    {"a b", "\"a b\""},
    {"tab\there", "\"tab\there\""},
    {"line\nbreak", "\"line\nbreak\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"\"", "\"\\\"\""},
    {"back\\\"quote", "\"back\\\\\\\"quote\""},   // one backslash before a quote: 3 then \"
    {"ends in\\", "\"ends in\\\\\""},              // doubled before the closing quote
    {"ends in\\\\", "\"ends in\\\\\\\\\""},
    {"mid\\\\dle x", "\"mid\\\\dle x\""},          // not before a quote: kept as is
};

TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsItByTheSplittingRules) {
  for (const QuotingCase& c : kQuotingCases) {
    EXPECT_EQ(WindowsCommandLine({c.arg}), c.quoted) << c.arg;
  }
  EXPECT_EQ(WindowsCommandLine({"prog.exe", "a b", "", "c"}), "prog.exe \"a b\" \"\" c");
  EXPECT_EQ(WindowsCommandLine({}), "");
}

#ifdef _WIN32
// The system's own splitting gives every argument back as it was.
TEST(WindowsCommandLineTest, TheSystemSplitsItBackIntoTheSameArguments) {
  std::vector<std::string> args = {"prog.exe"};
  for (const QuotingCase& c : kQuotingCases) args.push_back(c.arg);
  const std::u8string utf8_line = [&] {
    const std::string line = WindowsCommandLine(args);
    return std::u8string(line.begin(), line.end());
  }();
  const std::wstring line = std::filesystem::path(utf8_line).wstring();
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) {
    const std::u8string arg = std::filesystem::path(split[i]).u8string();
    back.emplace_back(arg.begin(), arg.end());
  }
  ::LocalFree(split);
  EXPECT_EQ(back, args);
}
#endif

}  // namespace
}  // namespace tambrel::testing
