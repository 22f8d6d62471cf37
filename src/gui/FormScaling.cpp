/*
 * Scales rectangles and sizes by passing each of their numbers on its own to the length scaling,
 * and centres a window on a screen.
 */
#include "gui/FormScaling.h"

namespace tambrel::ui {

QRect ScaleToTextHeight(const QRect& rect, int text_height) {
  return QRect(ScaleToTextHeight(rect.x(), text_height), ScaleToTextHeight(rect.y(), text_height),
               ScaleToTextHeight(rect.width(), text_height),
               ScaleToTextHeight(rect.height(), text_height));
}

QSize ScaleToTextHeight(const QSize& size, int text_height) {
  return QSize(ScaleToTextHeight(size.width(), text_height),
               ScaleToTextHeight(size.height(), text_height));
}

// A window 500 wide on a screen 1920 wide starting at 0 gets x = 710.
QPoint CentredTopLeft(const QRect& screen, const QSize& size) {
  return QPoint(screen.x() + (screen.width() - size.width()) / 2,
                screen.y() + (screen.height() - size.height()) / 2);
}

}  // namespace tambrel::ui
