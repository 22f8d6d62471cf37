#pragma once

#include <string_view>

namespace tambrel {

// Where the folder part of a path ends, and the separator this system spells
// new paths with. A Windows path ends its folder part at a backslash, a
// slash or a drive's colon.
#ifdef _WIN32
inline constexpr std::string_view kFolderEnds = "\\/:";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr std::string_view kFolderEnds = "/";
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace tambrel
