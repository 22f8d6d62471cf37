#pragma once

namespace tambrel::ui {

// A rectangle in pixels: its top-left corner and its size. Either window
// turns it into its toolkit's own rectangle.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  // The first column and the first row past the rectangle.
  constexpr int right() const { return left + width; }
  constexpr int bottom() const { return top + height; }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A size in pixels.
struct Size {
  int width = 0;
  int height = 0;

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

}  // namespace tambrel::ui
