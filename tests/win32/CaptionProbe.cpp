// The caption probe library (CaptionProbe.h), loaded into the program by the
// system when the window test hooks the program's window thread.

#include "CaptionProbe.h"

#include <commctrl.h>

#include <iterator>
#include <vector>

namespace tambrel::testing {
namespace {

// Copies at most size - 1 characters and always ends the text, so a 128-character array holds 127
// of them. `size` must be at least 1, since the terminator is written in any case.
void CopyText(const wchar_t* from, wchar_t* to, size_t size) {
  size_t i = 0;
  for (; from[i] != L'\0' && i + 1 < size; ++i) to[i] = from[i];
  to[i] = L'\0';
}

CaptionMeasure Measure(HWND control) {
  CaptionMeasure measure;
  measure.control = reinterpret_cast<unsigned long long>(control);
  const int length = ::GetWindowTextLengthW(control);
  // One more than the caption's length, for the terminator: a caption of 5 characters needs 6, and
  // an empty one still has a buffer to read.
  std::vector<wchar_t> text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  CopyText(text.data(), measure.text, std::size(measure.text));

  // A control that was given no font answers null; then requested_face stays empty and font_height
  // stays 0, while the measures below describe the font already in the device context.
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW asked{};
  if (font != nullptr && ::GetObjectW(font, sizeof asked, &asked) == sizeof asked) {
    CopyText(asked.lfFaceName, measure.requested_face, LF_FACESIZE);
    measure.font_height = asked.lfHeight;
  }
  // Measured on the control's own device context, with the font it draws
  // its caption in (the system's font when it was given none).
  HDC context = ::GetDC(control);
  HGDIOBJ previous = font != nullptr ? ::SelectObject(context, font) : nullptr;
  ::GetTextFaceW(context, LF_FACESIZE, measure.face);
  TEXTMETRICW metrics{};
  if (::GetTextMetricsW(context, &metrics)) measure.text_height = metrics.tmHeight;
  SIZE size{};
  // Measures the whole caption from the buffer, not the copy in measure.text, which may be cut.
  if (::GetTextExtentPoint32W(context, text.data(), length, &size)) measure.text_width = size.cx;
  if (previous != nullptr) ::SelectObject(context, previous);
  ::ReleaseDC(control, context);

  wchar_t window_class[32] = {};
  ::GetClassNameW(control, window_class, 32);
  // BCM_GETIDEALSIZE belongs to the button class, and its number may mean something else to
  // another class. Group boxes and radio buttons are of this class too.
  if (::lstrcmpiW(window_class, L"Button") == 0) {
    SIZE ideal{};
    if (::SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
      measure.ideal_width = ideal.cx;
    }
  }
  RECT client{};
  ::GetClientRect(control, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  measure.client_width = client.right;
  measure.client_height = client.bottom;
  return measure;
}

}  // namespace
}  // namespace tambrel::testing

extern "C" __declspec(dllexport) LRESULT CALLBACK
    CaptionProbeHook(int code, WPARAM wparam, LPARAM lparam) {
  using namespace tambrel::testing;
  // The system gives every process that registers this string the same number, so the test and the
  // program agree on the message.
  static const UINT probe_message = ::RegisterWindowMessageW(kCaptionProbeMessage);
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && call != nullptr && call->message == probe_message) {
    std::vector<CaptionMeasure> measures;
    // Only direct children are visited, in their z-order; a control nested inside another is not
    // measured.
    for (HWND child = ::GetWindow(call->hwnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      measures.push_back(Measure(child));
    }
    // The reply points into `measures` without a copy of its own. That holds because SendMessageW
    // returns only once the receiver has handled the data, before the vector goes away.
    COPYDATASTRUCT reply{kCaptionProbeReply,
                         static_cast<DWORD>(measures.size() * sizeof(CaptionMeasure)),
                         measures.data()};
    ::SendMessageW(reinterpret_cast<HWND>(call->wParam), WM_COPYDATA,
                   reinterpret_cast<WPARAM>(call->hwnd), reinterpret_cast<LPARAM>(&reply));
  }
  // Every call is passed on, the probe's own message included, so other hooks on the thread still
  // run.
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}
