#include "ui/RadioGroupCells.h"

#include <gtest/gtest.h>

#include <string>

#include "cleaning/FormatCatalogue.h"
#include "ui/FormLayout.h"

namespace tambrel::ui {
namespace {

std::string Describe(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// Checks that the cells of `count` items in `columns` columns tile `inside`:
// every cell inside it, none overlapping another, the columns side by side
// from the left edge at one width (leaving fewer than `columns` pixels on
// the right), each column's cells stacked from the top edge without a gap,
// a full column reaching the bottom edge, and the rows level across the
// columns.
void ExpectCellsTile(const Rect& inside, int count, int columns) {
  SCOPED_TRACE("inside " + Describe(inside) + ", " + std::to_string(count) + " items in " +
               std::to_string(columns) + " columns");
  const int used_columns = columns < 1 ? 1 : columns;
  const int rows = (count + used_columns - 1) / used_columns;
  const int width = inside.width / used_columns;
  EXPECT_LT(inside.width - used_columns * width, used_columns);
  for (int i = 0; i < count; ++i) {
    const Rect cell = RadioGroupCell(inside, count, columns, i);
    const int column = i / rows;
    const int row = i % rows;
    EXPECT_LT(column, used_columns) << i;
    EXPECT_EQ(cell.left, inside.left + column * width) << i;
    EXPECT_EQ(cell.width, width) << i;
    EXPECT_GE(cell.top, inside.top) << i;
    EXPECT_LE(cell.bottom(), inside.bottom()) << i;
    EXPECT_LE(cell.right(), inside.right()) << i;
    EXPECT_GE(cell.height, 0) << i;
    if (row == 0) {
      EXPECT_EQ(cell.top, inside.top) << i;
    } else {
      EXPECT_EQ(cell.top, RadioGroupCell(inside, count, columns, i - 1).bottom()) << i;
    }
    if (row == rows - 1) {
      EXPECT_EQ(cell.bottom(), inside.bottom()) << i;
    }
    const Rect level = RadioGroupCell(inside, count, columns, row);
    EXPECT_EQ(cell.top, level.top) << i;
    EXPECT_EQ(cell.height, level.height) << i;
    // Rows share the height evenly: none is more than a pixel taller than
    // another.
    EXPECT_LE(cell.height, inside.height / rows + 1) << i;
    EXPECT_GE(cell.height, inside.height / rows) << i;
    for (int j = i + 1; j < count; ++j) {
      const Rect other = RadioGroupCell(inside, count, columns, j);
      EXPECT_FALSE(Overlap(cell, other))
          << i << " " << Describe(cell) << " and " << j << " " << Describe(other);
    }
  }
}

// The inside the native window's group box leaves at the designed height:
// below the caption line, clear of the frame.
constexpr Rect kDesignedInside{kRadioGroup1Bounds.left + 8, kRadioGroup1Bounds.top + 14,
                               kRadioGroup1Bounds.width - 10, kRadioGroup1Bounds.height - 19};

TEST(RadioGroupCell, TheFormatsStandInTwoColumnsOfElevenThatTileTheInside) {
  ExpectCellsTile(kDesignedInside, cleaning::kFormatCount, kRadioGroup1Columns);
  const Rect first_left = RadioGroupCell(kDesignedInside, 22, 2, 0);
  const Rect first_right = RadioGroupCell(kDesignedInside, 22, 2, 11);
  EXPECT_EQ(first_left, (Rect{24, 54, 163, 16}));
  EXPECT_EQ(first_right, (Rect{187, 54, 163, 16}));
  // 186 pixels over 11 rows: edges at 16.9, 33.8, ... rounded down one by
  // one, so the rows are 16 or 17 high and the last ends at the bottom.
  EXPECT_EQ(RadioGroupCell(kDesignedInside, 22, 2, 1), (Rect{24, 70, 163, 17}));
  EXPECT_EQ(RadioGroupCell(kDesignedInside, 22, 2, 10).bottom(), kDesignedInside.bottom());
  EXPECT_EQ(RadioGroupCell(kDesignedInside, 22, 2, 21), (Rect{187, 223, 163, 17}));
}

TEST(RadioGroupCell, TheFormatsTileTheInsideAtOtherTextHeights) {
  for (const Rect& inside :
       {Rect{12, 45, 246, 140}, Rect{48, 108, 654, 372}, Rect{0, 0, 1000, 1000}}) {
    ExpectCellsTile(inside, cleaning::kFormatCount, kRadioGroup1Columns);
  }
}

TEST(RadioGroupCell, ASingleItemTakesTheWholeInside) {
  EXPECT_EQ(RadioGroupCell(kDesignedInside, 1, 1, 0), kDesignedInside);
  // In two columns it takes the left one, the whole height.
  EXPECT_EQ(RadioGroupCell(kDesignedInside, 1, 2, 0), (Rect{24, 54, 163, 186}));
}

TEST(RadioGroupCell, FewerItemsThanColumnsStandInOneRow) {
  ExpectCellsTile(kDesignedInside, 3, 5);
  for (int i = 0; i < 3; ++i) {
    const Rect cell = RadioGroupCell(kDesignedInside, 3, 5, i);
    EXPECT_EQ(cell.top, kDesignedInside.top) << i;
    EXPECT_EQ(cell.height, kDesignedInside.height) << i;
    EXPECT_EQ(cell.left, kDesignedInside.left + i * (kDesignedInside.width / 5)) << i;
  }
}

TEST(RadioGroupCell, ASharedCountLeavesTheLastColumnShort) {
  // 23 items in 2 columns: 12 rows, the right column holding 11.
  ExpectCellsTile(kDesignedInside, 23, 2);
  EXPECT_EQ(RadioGroupCell(kDesignedInside, 23, 2, 12).top, kDesignedInside.top);
  EXPECT_LT(RadioGroupCell(kDesignedInside, 23, 2, 22).bottom(), kDesignedInside.bottom());
  for (int count : {2, 5, 21, 22, 44}) {
    for (int columns : {1, 2, 3, 4, 7}) ExpectCellsTile(kDesignedInside, count, columns);
  }
}

TEST(RadioGroupCell, NoColumnsCountAsOne) {
  for (int columns : {0, -3}) {
    ExpectCellsTile(kDesignedInside, 5, columns);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(RadioGroupCell(kDesignedInside, 5, columns, i),
                RadioGroupCell(kDesignedInside, 5, 1, i))
          << columns << " " << i;
    }
  }
}

TEST(RadioGroupCell, AnInsideTooSmallForItsRowsStillTilesIt) {
  // Fewer pixels than rows or columns: empty rows and columns, never an
  // overlap or a cell outside.
  ExpectCellsTile(Rect{5, 5, 1, 4}, 22, 2);
  ExpectCellsTile(Rect{5, 5, 0, 0}, 22, 2);
  EXPECT_EQ(RadioGroupCell(Rect{5, 5, 0, 0}, 22, 2, 21), (Rect{5, 5, 0, 0}));
}

}  // namespace
}  // namespace tambrel::ui
