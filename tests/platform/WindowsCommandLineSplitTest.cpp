// Our split of a command line against the system's own, CommandLineToArgvW,
// on the lines whose expected words CommandLineWordsTest checks.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CommandLineSplitCases.h"
#include "platform/CommandLineWords.h"

namespace tambrel {
namespace {

// Asks for the length first, by a call with no output buffer, then converts into a string of just
// that size. Bytes that are not UTF-8 make the result empty.
std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar treats a source length of 0 as an error, so the empty text is answered
  // here.
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
  return wide;
}

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // With a source length of -1 the size counts the terminating null, so 1 means an empty text and
  // 0 a failed call; both give an empty string.
  if (size <= 1) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  // The null was converted along with the text and would make the string differ from an equal word
  // of ours.
  utf8.pop_back();
  return utf8;
}

// What the system's split gives for `line`.
std::vector<std::string> SystemSplit(const std::string& line) {
  const std::wstring wide = Wide(line);
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> texts;
  if (words == nullptr) return texts;
  // The pointers and the words they point to share one block, so each word is copied before the
  // single LocalFree releases it.
  for (int i = 0; i < count; ++i) texts.push_back(Utf8(words[i]));
  ::LocalFree(words);
  return texts;
}

TEST(WindowsCommandLineSplitTest, GivesTheSystemsTexts) {
  for (const testing::CommandLineSplitCase& c : testing::CommandLineSplitCases()) {
    std::vector<std::string> ours;
    for (const CommandLineWord& word : SplitWindowsCommandLine(c.line)) ours.push_back(word.text);
    EXPECT_EQ(ours, SystemSplit(c.line)) << ::testing::PrintToString(c.line);
  }
}

}  // namespace
}  // namespace tambrel
