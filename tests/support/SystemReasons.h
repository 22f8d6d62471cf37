#pragma once

// The system's own words for the failures the tests provoke, as the file
// layer reports them and the tools print them after a file name:
// strerror's text on POSIX systems, FormatMessage's on Windows.

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // keeps std::min and std::max usable
#endif
#include <windows.h>
// Its names for the ANSI and wide file calls would hide the FileSystem's.
#undef CopyFile
#undef DeleteFile

#include <filesystem>
#include <iterator>
#endif

namespace tambrel::testing {

#ifdef _WIN32
// FormatMessage's text for `error` in UTF-8, without its closing line break.
inline std::string SystemReason(unsigned long error) {
  wchar_t buffer[512];
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  const std::u8string utf8 = std::filesystem::path(text).u8string();
  return std::string(utf8.begin(), utf8.end());
}

// A name is already taken.
inline std::string AlreadyExistsReason() { return SystemReason(ERROR_ALREADY_EXISTS); }
// Nothing stands under the name.
inline std::string MissingFileReason() { return SystemReason(ERROR_FILE_NOT_FOUND); }
// A folder on the way to the name is missing.
inline std::string MissingFolderReason() { return SystemReason(ERROR_PATH_NOT_FOUND); }
// A folder stands where a file is written.
inline std::string FolderInTheWayReason() { return SystemReason(ERROR_ACCESS_DENIED); }
#else
inline std::string AlreadyExistsReason() { return "File exists"; }
inline std::string MissingFileReason() { return "No such file or directory"; }
inline std::string MissingFolderReason() { return "No such file or directory"; }
inline std::string FolderInTheWayReason() { return "Is a directory"; }
#endif

}  // namespace tambrel::testing
