#include "ui/RadioGroupCells.h"

#include <algorithm>

namespace tambrel::ui {

Rect RadioGroupCell(const Rect& inside, int count, int columns, int index) {
  columns = std::max(columns, 1);
  const int rows = std::max((count + columns - 1) / columns, 1);
  const int column_width = inside.width / columns;
  const int column = index / rows;
  const int row = index % rows;
  // Row edges are rounded one by one so the rows fill the inside exactly.
  const int top = inside.top + row * inside.height / rows;
  const int bottom = inside.top + (row + 1) * inside.height / rows;
  return Rect{inside.left + column * column_width, top, column_width, bottom - top};
}

}  // namespace tambrel::ui
