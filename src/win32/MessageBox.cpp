#include "win32/MessageBox.h"

#include "win32/WideText.h"

namespace tambrel::win32 {

void ShowMessageBox(HWND fallback_owner, const std::string& text, const std::string& caption,
                    cleaning::MessageIcon icon) {
  HWND owner = ::GetActiveWindow();
  if (owner == nullptr) owner = fallback_owner;
  const UINT style =
      icon == cleaning::MessageIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION;
  // Both texts go as wide strings, the caption too when empty: a null
  // caption would make the system title the box "Error".
  const std::wstring wide_text = WideFromUtf8(text);
  const std::wstring wide_caption = WideFromUtf8(caption);
  ::MessageBoxW(owner, wide_text.c_str(), wide_caption.c_str(), style);
}

void MessageBoxPort::Show(const std::string& text, const std::string& caption,
                          cleaning::MessageIcon icon) {
  ShowMessageBox(fallback_owner_, text, caption, icon);
}

}  // namespace tambrel::win32
