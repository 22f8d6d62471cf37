#pragma once

#include "ui/Rect.h"

namespace tambrel::ui {

// Where item `index` of a format list's `count` items stands inside the
// group (`inside`: the space the group's frame and caption leave): the items
// fill `columns` columns one after the other, down the first column, then
// down the next, each column holding ceil(count / columns) rows. The columns
// share the inside's width equally, from its left edge (the remainder of the
// division, fewer than `columns` pixels, stays empty on the right); the rows
// share its height exactly. Each window places its button in the cell with
// its own indent. A `columns` below 1 counts as 1; `index` must lie in
// 0..count-1.
Rect RadioGroupCell(const Rect& inside, int count, int columns, int index);

}  // namespace tambrel::ui
