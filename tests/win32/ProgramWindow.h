#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tambrel::testing {

// One child control of a window of another process, as the window holds it.
struct Control {
  HWND handle = nullptr;
  std::wstring window_class;
  std::wstring text;
  RECT bounds{};  // in the parent's client area
  LONG_PTR style = 0;
};

// The built program Tambrel.exe (beside this test program), started as a
// process of its own. The destructor ends it if it still runs.
class ProgramWindow {
 public:
  ProgramWindow() = default;
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // Starts the program and waits until its main window (class "TForm1") is
  // visible. False, with `*error` set, when it could not be started or
  // showed no window.
  bool Start(std::wstring* error);

  HWND Window() const { return window_; }

  // The children of the window in their order (the tab order).
  std::vector<Control> Children() const;
  // The window that has the keyboard focus in the program, or null.
  HWND Focus() const;
  // Waits until the focus is no longer on `from`; returns the new holder.
  HWND WaitForFocusAway(HWND from) const;
  // Waits until the focus is on `control`; false when it does not come.
  bool WaitForFocusOn(HWND control) const;

  // The program's current folder, as GetCurrentDirectoryW gives it there
  // (no closing backslash but at a drive's root), read from the process's
  // parameters, where the system keeps it; "<unreadable>" when it cannot be
  // read.
  std::wstring CurrentFolder() const;

  // The program's message boxes (class "#32770") now on screen.
  std::vector<HWND> MessageBoxes() const;
  // Waits for a message box of the program; null when none comes.
  HWND WaitForMessageBox() const;
  // Waits until `box` is gone and the program has taken every message sent
  // before this call; false when it stays.
  bool WaitUntilGone(HWND box) const;

  // Asks the window to close and waits for the process to end. False when it
  // did not end in time; else `*exit_code` is its exit code.
  bool Close(DWORD* exit_code);

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// The text of a window of any process (WM_GETTEXT, which the system carries
// across processes).
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);

// UTF-8 to UTF-16, for comparing with the program's texts, and back, for
// the file functions the tests share with the program.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// This process's current folder, as GetCurrentDirectoryW gives it.
std::wstring OwnCurrentFolder();

}  // namespace tambrel::testing
