#include "win32/ApplicationTitle.h"

#include <windows.h>

#include <climits>

namespace tambrel::ui {

std::wstring ApplicationTitle(std::wstring_view executable_path) {
  std::wstring_view name = executable_path;
  const size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
  const size_t stop = name.find(L'.');
  if (stop != std::wstring_view::npos) name = name.substr(0, stop);
  std::wstring title(name);
  if (title.size() > 1 && title.size() - 1 <= UINT_MAX) {
    ::CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
  }
  return title;
}

}  // namespace tambrel::ui
