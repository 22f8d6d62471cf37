#include "win32/FolderOfPath.h"

namespace tambrel::win32 {

std::wstring FolderOfPath(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  // Without its separator, C: would not name the root.
  return path.substr(0, separator + 1);
}

}  // namespace tambrel::win32
