#pragma once

#include <windows.h>

// The caption probe: a library the window test hooks onto the running
// program's window thread, so that it measures each control's caption in
// the program itself, with the font the control really draws in. A font
// handle means nothing outside the process that made it, and the system
// answers WM_GETFONT from another process with none, so the measuring
// cannot be done from the test.
//
// The test sends kCaptionProbeMessage to the program's main window with the
// handle of its own receiving window as wParam; the hook, run before the
// window procedure (which leaves the message alone), measures every child
// of the window and sends the measures back in one WM_COPYDATA, an array of
// CaptionMeasure with dwData kCaptionProbeReply, before the message returns.
namespace tambrel::testing {

inline constexpr wchar_t kCaptionProbeMessage[] = L"TambrelWindowTest.MeasureCaptions";
// The hook procedure the library exports (a WH_CALLWNDPROC hook).
inline constexpr char kCaptionProbeHook[] = "CaptionProbeHook";
inline constexpr wchar_t kCaptionProbeLibrary[] = L"tambrel_caption_probe.dll";
inline constexpr ULONG_PTR kCaptionProbeReply = 0x43415054;

// One child control of the window, as the program holds it.
struct CaptionMeasure {
  unsigned long long control = 0;  // its window handle
  wchar_t text[128] = {};          // its caption, cut to fit
  // The face the control's font (WM_GETFONT) asks for, and the face the
  // system made it in: they differ where the system stands in with
  // another.
  wchar_t requested_face[LF_FACESIZE] = {};
  wchar_t face[LF_FACESIZE] = {};
  int font_height = 0;  // the font's height as asked for (lfHeight)
  int text_height = 0;  // the text height the font has (tmHeight)
  int text_width = 0;   // the caption's width in that font
  // The width the control says it needs to show its caption in full, its
  // check mark or frame included (BCM_GETIDEALSIZE); 0 for a control that
  // does not say.
  int ideal_width = 0;
  int client_width = 0;
  int client_height = 0;
};

}  // namespace tambrel::testing
