#pragma once

#include <string>
#include <string_view>

namespace tambrel::win32 {

// The application's title from the executable's path: the file name without
// its folder (after the last "\" or "/"), cut before its first full stop,
// with every character after the first turned to lower case by the system's
// locale-independent table ("C:\x\TAMBREL.EXE" gives "Tambrel"). Empty for a
// path ending in a separator or a name that starts with a full stop; should
// the system fail to lower the case, the cut name as it is.
std::wstring ApplicationTitle(std::wstring_view executable_path);

}  // namespace tambrel::win32
