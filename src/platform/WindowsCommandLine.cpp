#include "platform/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/CommandLineWords.h"
#include "platform/WildcardExpansion.h"

namespace tambrel {
namespace {

// Converts wide text; false when it is no valid UTF-16.
bool ToUtf8(const wchar_t* text, std::string* out) {
  out->clear();
  if (*text == L'\0') return true;
  const int size =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  out->resize(static_cast<size_t>(size));
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out->data(), size, nullptr,
                        nullptr);
  out->pop_back();  // the terminating NUL the call counted
  return true;
}

// Converts UTF-8 text; false when it is no valid UTF-8.
bool ToWide(const std::string& text, std::wstring* out) {
  out->clear();
  if (text.empty()) return true;
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  out->resize(static_cast<size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out->data(), size);
  return true;
}

// Every name in `folder` (see FolderNames). The folder is listed whole and
// matched by our own rules rather than handed the pattern: the system's
// matching also tries each file's short 8.3 name, so "*.kxd" would take
// "notes.kxdata" (short name NOTES~1.KXD) too. A name that is no valid
// UTF-16 cannot be passed on as UTF-8 and is left out.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern;
  if (!ToWide(folder + "*", &pattern)) return names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    if (ToUtf8(found.cFileName, &name)) names.push_back(std::move(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// The arguments the system's own split gives, converted; false when it
// fails or an argument is no valid UTF-16.
bool SystemArguments(const wchar_t* line, std::vector<std::string>* args) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(line, &count);
  if (wide == nullptr) return false;
  bool whole = count >= 1;
  for (int i = 1; i < count && whole; ++i) {
    args->emplace_back();
    whole = ToUtf8(wide[i], &args->back());
  }
  ::LocalFree(wide);
  return whole;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  const wchar_t* line = ::GetCommandLineW();
  std::vector<std::string> args;
  if (!SystemArguments(line, &args)) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  // The system's split gives the texts but not which were quoted, which
  // only our own split of the same line can tell. Should the two ever
  // disagree on the texts, the arguments stay the system's, unexpanded.
  std::string utf8_line;
  if (!ToUtf8(line, &utf8_line)) return args;
  std::vector<CommandLineWord> words = SplitWindowsCommandLine(utf8_line);
  if (words.size() != args.size() + 1) return args;
  words.erase(words.begin());
  for (size_t i = 0; i < args.size(); ++i) {
    if (words[i].text != args[i]) return args;
  }
  return ExpandWildcardArguments(words, ListFolder);
}

}  // namespace tambrel
