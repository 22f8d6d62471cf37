#pragma once

#include "ui/Rect.h"

namespace tambrel::ui {

// The text height of the window's font for which the form's layout gives
// its positions and sizes: 13 pixels, as at 96 pixels per inch.
inline constexpr int kDesignedTextHeight = 13;

// A designed length on a screen where the window's font is `text_height`
// pixels high: in proportion, rounded to the nearest pixel (halves away from
// zero). Unchanged at kDesignedTextHeight.
int ScaleToTextHeight(int length, int text_height);

// A designed rectangle or size scaled as a length is: the corner's two
// numbers and the size's two, each on its own, so that a control's size does
// not depend on where it stands.
Rect ScaleToTextHeight(const Rect& rect, int text_height);
Size ScaleToTextHeight(const Size& size, int text_height);

}  // namespace tambrel::ui
