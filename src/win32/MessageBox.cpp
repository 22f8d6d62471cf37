#include "win32/MessageBox.h"

#include <algorithm>

#include "win32/LineBreaks.h"
#include "win32/WideText.h"

namespace tambrel::win32 {
namespace {

// The work area of the screen the box opens on: the owner's, or the
// primary one.
RECT WorkArea(HWND owner) {
  HMONITOR monitor = owner != nullptr ? ::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY)
                                      : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// `text` with its long lines broken to fit the box on the owner's screen.
// The system breaks a box's lines at blanks only, and how it treats a word
// wider than the box differs between systems: one breaks it anywhere, one
// widens the box past the screen's edge for it. A file name without blanks
// is such a word. So every line the box gets already fits, measured with
// the font the box draws its text in, and the box's width no longer
// depends on the system's rule.
std::wstring FitToScreen(HWND owner, const std::wstring& text) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return text;
  }
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return text;
  HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  HGDIOBJ previous = font != nullptr ? ::SelectObject(screen, font) : nullptr;
  TEXTMETRICW font_metrics{};
  ::GetTextMetricsW(screen, &font_metrics);

  // Beside the text the box holds its frame, its icon and their margins:
  // less than two icons and two lines' height across on every system seen.
  const RECT work = WorkArea(owner);
  const int work_width = work.right - work.left;
  const int around = 2 * ::GetSystemMetrics(SM_CXICON) + 2 * ::GetSystemMetrics(SM_CXFIXEDFRAME) +
                     2 * font_metrics.tmHeight;
  // No wider than five eighths of the screen, where a line still reads as
  // one.
  const int widest = std::max(std::min(work_width * 5 / 8, work_width - around), 1);
  const std::wstring fitted = BreakLongLines(text, widest, [screen](std::wstring_view part) {
    SIZE size{};
    ::GetTextExtentPoint32W(screen, part.data(), static_cast<int>(part.size()), &size);
    return static_cast<int>(size.cx);
  });

  if (previous != nullptr) ::SelectObject(screen, previous);
  if (font != nullptr) ::DeleteObject(font);
  ::ReleaseDC(nullptr, screen);
  return fitted;
}

}  // namespace

void ShowMessageBox(HWND fallback_owner, const std::string& text, const std::string& caption,
                    cleaning::MessageIcon icon) {
  HWND owner = ::GetActiveWindow();
  if (owner == nullptr) owner = fallback_owner;
  const UINT style =
      icon == cleaning::MessageIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION;
  // Both texts go as wide strings, the caption too when empty: a null
  // caption would make the system title the box "Error".
  const std::wstring wide_text = FitToScreen(owner, WideFromUtf8(text));
  const std::wstring wide_caption = WideFromUtf8(caption);
  ::MessageBoxW(owner, wide_text.c_str(), wide_caption.c_str(), style);
}

void MessageBoxPort::Show(const std::string& text, const std::string& caption,
                          cleaning::MessageIcon icon) {
  ShowMessageBox(fallback_owner_, text, caption, icon);
}

}  // namespace tambrel::win32
