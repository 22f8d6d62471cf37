#pragma once

#include <windows.h>

#include <string>

#include "cleaning/CleanPorts.h"

namespace tambrel::win32 {

// Shows the system's message box with `text` and `caption` (UTF-8; an empty
// caption leaves the title bar blank), the error or the information icon
// and its single OK button, owned by the program's active window, or by
// `fallback_owner` when none of its windows is active. The box disables
// its owner while it is shown; returns when it is dismissed. A box that
// cannot be shown goes unnoticed. A line of `text` too wide for the
// owner's screen is broken first (at a blank or a folder separator where
// one falls within the width, else anywhere: win32/LineBreaks.h), so the
// box stays within the screen's work area across.
void ShowMessageBox(HWND fallback_owner, const std::string& text, const std::string& caption,
                    cleaning::MessageIcon icon);

// The clean's message-box operation over ShowMessageBox.
class MessageBoxPort final : public cleaning::MessageBoxOperation {
 public:
  // `fallback_owner` may be set later, once the window exists.
  explicit MessageBoxPort(HWND fallback_owner = nullptr) : fallback_owner_(fallback_owner) {}
  void SetFallbackOwner(HWND owner) { fallback_owner_ = owner; }

  void Show(const std::string& text, const std::string& caption,
            cleaning::MessageIcon icon) override;

 private:
  HWND fallback_owner_;
};

}  // namespace tambrel::win32
