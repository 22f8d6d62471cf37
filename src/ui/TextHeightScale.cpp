/*
 * Scales layout lengths in 64-bit integer arithmetic.
 */
#include "ui/TextHeightScale.h"

#include <cstdint>

namespace tambrel::ui {

int ScaleToTextHeight(int length, int text_height) {
  const int64_t product = int64_t{length} * text_height;
  const int64_t half = kDesignedTextHeight / 2;
  // Division truncates towards zero, so half carries the sign: 75 at height 16 gives 1206 / 13 =
  // 92.
  const int64_t rounded = product >= 0 ? (product + half) / kDesignedTextHeight
                                       : (product - half) / kDesignedTextHeight;
  return static_cast<int>(rounded);
}

}  // namespace tambrel::ui
