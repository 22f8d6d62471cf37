#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include "ui/Rect.h"
#include "ui/TextHeightScale.h"

namespace tambrel::gui {

// The shared layout's rectangles and sizes as the toolkit's.
QRect ToQRect(const ui::Rect& rect);
QSize ToQSize(const ui::Size& size);

// A designed rectangle scaled as ui::ScaleToTextHeight scales a length: its
// corner and its size.
QRect ScaleToTextHeight(const QRect& rect, int text_height);
QSize ScaleToTextHeight(const QSize& size, int text_height);

// The text height the form's font should have on a screen of
// `dots_per_inch`: the designed text height (ui::kDesignedTextHeight, at 96
// dots per inch) in proportion, rounded to the nearest pixel (halves up). At
// least 1.
int TextHeightAt(qreal dots_per_inch);

// The top-left corner that centres a window of `size` on `screen` (halves
// rounded down).
QPoint CentredTopLeft(const QRect& screen, const QSize& size);

}  // namespace tambrel::gui
