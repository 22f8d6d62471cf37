#include "platform/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

namespace tambrel {
namespace {

// Converts one argument; false when it is no valid UTF-16.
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

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> narrow;
  if (argc >= 1) narrow.assign(argv + 1, argv + argc);
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return narrow;
  std::vector<std::string> args;
  bool whole = count >= 1;
  for (int i = 1; i < count && whole; ++i) {
    args.emplace_back();
    whole = ToUtf8(wide[i], &args.back());
  }
  ::LocalFree(wide);
  return whole ? args : narrow;
}

}  // namespace tambrel
