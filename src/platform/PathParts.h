#pragma once

#include <string>
#include <string_view>

namespace tambrel {

// Where the folder part of a Windows path ends: at a backslash, a slash or
// a drive's colon. Windows' rules use it on both systems (they are pure
// functions, tested everywhere), and a name that must stay inside its
// folder on any system holds none of these.
inline constexpr std::string_view kWindowsFolderEnds = "\\/:";
inline constexpr std::wstring_view kWindowsFolderEndsWide = L"\\/:";

// Where the folder part of a path ends on this system, and the separator
// this system spells new paths with.
#ifdef _WIN32
inline constexpr std::string_view kFolderEnds = kWindowsFolderEnds;
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr std::string_view kFolderEnds = "/";
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace tambrel
