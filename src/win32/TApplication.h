#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tambrel::win32 {

// The application object: COM for the main thread, the common controls,
// the title taken from the executable's name, the event loop and the
// default error report for exceptions that escape a message handler.
class TApplication {
 public:
  // Initialises COM for this thread (single-threaded apartment), which the
  // newer file dialog needs, and the common controls. A failure of either
  // is not fatal: the classic dialog, and the system's plain controls, then
  // stand in.
  TApplication();
  // Uninitialises COM when the constructor initialised it.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The title: ApplicationTitle of the running executable's path. The
  // caption of the default error report.
  const std::wstring& Title() const { return title_; }

  // The window the loop runs for: it gets the dialog keys (Tab, the arrow
  // keys, Enter, Escape) and owns the error report's box when no window is
  // active.
  void SetMainWindow(HWND window) { main_window_ = window; }
  HWND MainWindow() const { return main_window_; }

  // Takes and dispatches messages until the main window's end posts the quit
  // message; returns its exit code (0 when the window was closed).
  int Run();

  // Runs `handler` for a window message; an exception that escapes it is
  // caught and its report (ui::CurrentExceptionReport: none for EAbort)
  // shown in the error box, and the message then gets `unhandled`. Exceptions stop here, in the window procedure, since
  // none may cross the system's frames between the loop and the window
  // procedure.
  template <typename Handler>
  LRESULT Guard(Handler&& handler, LRESULT unhandled);

  // The default error report for `message`: the error box with
  // ui::ErrorReportText(message).
  void ShowException(std::string_view message);

 private:
  // Shows the report of the exception in flight; called from inside a catch
  // block.
  void ReportCurrentException();
  // A box with `text`, the title as caption and the error icon.
  void ShowErrorBox(const std::string& text);

  bool com_initialised_ = false;
  std::wstring title_;
  HWND main_window_ = nullptr;
};

template <typename Handler>
LRESULT TApplication::Guard(Handler&& handler, LRESULT unhandled) {
  try {
    return handler();
  } catch (...) {
    ReportCurrentException();
  }
  return unhandled;
}

}  // namespace tambrel::win32
