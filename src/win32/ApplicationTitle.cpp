#include "win32/ApplicationTitle.h"

#include <windows.h>

#include <climits>

namespace tambrel::win32 {

std::wstring ApplicationTitle(std::wstring_view executable_path) {
  std::wstring_view name = executable_path;
  const size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
  const size_t stop = name.find(L'.');
  if (stop != std::wstring_view::npos) name = name.substr(0, stop);
  std::wstring title(name);
  if (title.size() < 2 || title.size() - 1 > INT_MAX) return title;
  // Lower case by the system's own table, the same in every locale; a
  // kernel32 call, so the rule can be used (and tested) without a display.
  const int rest = static_cast<int>(title.size() - 1);
  const int mapped = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, title.data() + 1,
                                     rest, title.data() + 1, rest, nullptr, nullptr, 0);
  if (mapped != rest) return std::wstring(name);
  return title;
}

}  // namespace tambrel::win32
