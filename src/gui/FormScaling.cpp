#include "gui/FormScaling.h"

#include <algorithm>
#include <cmath>

namespace tambrel::gui {

QRect ToQRect(const ui::Rect& rect) { return QRect(rect.left, rect.top, rect.width, rect.height); }

QSize ToQSize(const ui::Size& size) { return QSize(size.width, size.height); }

QRect ScaleToTextHeight(const QRect& rect, int text_height) {
  return ToQRect(ui::ScaleToTextHeight(ui::Rect{rect.x(), rect.y(), rect.width(), rect.height()},
                                       text_height));
}

QSize ScaleToTextHeight(const QSize& size, int text_height) {
  return ToQSize(ui::ScaleToTextHeight(ui::Size{size.width(), size.height()}, text_height));
}

int TextHeightAt(qreal dots_per_inch) {
  const qreal height = ui::kDesignedTextHeight * dots_per_inch / 96.0;
  return std::max(1, static_cast<int>(std::floor(height + 0.5)));
}

// A window 500 wide on a screen 1920 wide starting at 0 gets x = 710.
QPoint CentredTopLeft(const QRect& screen, const QSize& size) {
  return QPoint(screen.x() + (screen.width() - size.width()) / 2,
                screen.y() + (screen.height() - size.height()) / 2);
}

}  // namespace tambrel::gui
