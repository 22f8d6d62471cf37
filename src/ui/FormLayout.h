#pragma once

#include "ui/Rect.h"

// The main window's layout, the one both windows and their tests read: each
// control's place in the client area and its size, for a screen on which the
// form's font is kDesignedTextHeight pixels high (ui/TextHeightScale.h).
// Each window scales every number with ScaleToTextHeight to the text height
// its font has on the screen it opens on.
namespace tambrel::ui {

// The client area the controls stand on.
inline constexpr Size kFormClientSize{372, 310};
// The whole window, frame included, with the standard frame. The native
// window holds this outer size whatever frame the system draws; the Qt
// window leaves the frame to the window manager and fixes the client area.
inline constexpr Size kFormOuterSize{380, 344};

// "Limpar".
inline constexpr Rect kButton1Bounds{144, 256, 75, 25};
// The format list, and the number of columns its items stand in.
inline constexpr Rect kRadioGroup1Bounds{16, 40, 337, 205};
inline constexpr int kRadioGroup1Columns = 2;
// The file-name field.
inline constexpr Rect kEdit1Bounds{69, 13, 204, 21};
// "File Name:".
inline constexpr Rect kLabel1Bounds{16, 16, 50, 13};
// "Open".
inline constexpr Rect kButton2Bounds{280, 11, 75, 25};
// The status bar runs along the client area's bottom edge, as wide as it,
// this high.
inline constexpr int kStatusBar1Height = 19;

}  // namespace tambrel::ui
