#include "win32/TApplication.h"

#include <commctrl.h>
#include <objbase.h>

#include <optional>
#include <vector>

#include "ui/ErrorReport.h"
#include "win32/ApplicationTitle.h"
#include "win32/MessageBox.h"
#include "win32/WideText.h"

namespace tambrel::win32 {
namespace {

// The running executable's full path; empty when it cannot be had.
std::wstring ExecutablePath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return {};
    // A length equal to the size means the path was cut, so the buffer doubles and the call
    // repeats: 260, 520 and so on up to 33280.
    if (length < size) return std::wstring(path.data(), length);
    if (size >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

TApplication::TApplication() {
  // S_FALSE, for COM already initialised on this thread, also counts as success and needs its own
  // CoUninitialize.
  com_initialised_ = SUCCEEDED(::CoInitialize(nullptr));
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);
  title_ = ApplicationTitle(ExecutablePath());
}

TApplication::~TApplication() {
  if (com_initialised_) ::CoUninitialize();
}

int TApplication::Run() {
  MSG message;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    // A broken queue (-1) cannot be waited on again.
    if (got == -1) return 0;
    // A message handled as a dialog key must not be dispatched again.
    if (main_window_ != nullptr && ::IsDialogMessageW(main_window_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void TApplication::ShowException(std::string_view message) {
  ShowErrorBox(ui::ErrorReportText(message));
}

void TApplication::ReportCurrentException() {
  if (const std::optional<std::string> report = ui::CurrentExceptionReport()) {
    ShowErrorBox(*report);
  }
}

void TApplication::ShowErrorBox(const std::string& text) {
  ShowMessageBox(main_window_, text, Utf8FromWide(title_), cleaning::MessageIcon::kError);
}

}  // namespace tambrel::win32
