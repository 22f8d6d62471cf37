#pragma once

#include <string>

namespace tambrel::win32 {

// The folder of the full path `path`, with its closing separator
// (backslash or slash), as the current folder takes it: C:\Jogo\ for
// C:\Jogo\fase1.kxm, C:\ for C:\fase1.kxm. Empty when `path` has no
// separator. Kept apart from the dialog so that its tests load no window
// library, which under Wine without a display takes seconds per start.
std::wstring FolderOfPath(const std::wstring& path);

}  // namespace tambrel::win32
