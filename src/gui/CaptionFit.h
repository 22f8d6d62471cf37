#pragma once

#include <QStyleOptionButton>

class QAbstractButton;
class QWidget;

namespace tambrel::gui {

// The style option `button` is drawn with: its state, text and, for a push
// button, whether it is (auto-)default, which changes its frame.
QStyleOptionButton ButtonStyleOption(const QAbstractButton& button);

// Whether the caption of `control` (a label, a push button, a radio button
// or a group box) fits the room the control's style gives it: the text's
// whole width, drawn in the control's font, and the font's text height. A
// group box's title must also stay inside its frame. Any other widget has no
// caption, which fits.
bool CaptionFits(const QWidget& control);

// Whether every caption on `window` fits: its own widgets' and theirs.
bool CaptionsFit(const QWidget& window);

}  // namespace tambrel::gui
