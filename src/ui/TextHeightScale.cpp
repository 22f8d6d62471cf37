/*
 * Scales lengths from the designed text height to another; rectangles and sizes have each member
 * scaled and rounded by itself.
 */
#include "ui/TextHeightScale.h"

#include <cstdint>

namespace tambrel::ui {

int ScaleToTextHeight(int length, int text_height) {
  // Widened first, so that the product of two ints cannot overflow.
  const int64_t product = int64_t{length} * text_height;
  const int64_t half = kDesignedTextHeight / 2;
  // Division truncates toward zero, so half is added or subtracted by sign.
  const int64_t rounded = product >= 0 ? (product + half) / kDesignedTextHeight
                                       : (product - half) / kDesignedTextHeight;
  return static_cast<int>(rounded);
}

Rect ScaleToTextHeight(const Rect& rect, int text_height) {
  return Rect{ScaleToTextHeight(rect.left, text_height), ScaleToTextHeight(rect.top, text_height),
              ScaleToTextHeight(rect.width, text_height),
              ScaleToTextHeight(rect.height, text_height)};
}

Size ScaleToTextHeight(const Size& size, int text_height) {
  return Size{ScaleToTextHeight(size.width, text_height),
              ScaleToTextHeight(size.height, text_height)};
}

}  // namespace tambrel::ui
