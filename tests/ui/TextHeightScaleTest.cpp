#include "ui/TextHeightScale.h"

#include <gtest/gtest.h>

#include <climits>

namespace tambrel::ui {
namespace {

TEST(ScaleToTextHeight, TheDesignedHeightKeepsEveryNumber) {
  for (int length : {0, 1, 11, 13, 16, 19, 25, 50, 69, 75, 144, 204, 205, 256, 291, 337, 372}) {
    EXPECT_EQ(ScaleToTextHeight(length, kDesignedTextHeight), length) << length;
  }
  EXPECT_EQ(ScaleToTextHeight(Rect{144, 256, 75, 25}, 13), (Rect{144, 256, 75, 25}));
  EXPECT_EQ(ScaleToTextHeight(Size{372, 310}, 13), (Size{372, 310}));
}

TEST(ScaleToTextHeight, ScalesInProportionToTheTextHeight) {
  EXPECT_EQ(ScaleToTextHeight(372, 26), 744);
  EXPECT_EQ(ScaleToTextHeight(Rect{16, 40, 337, 205}, 26), (Rect{32, 80, 674, 410}));
  // 372 * 16 / 13 = 457.85, 310 * 16 / 13 = 381.54
  EXPECT_EQ(ScaleToTextHeight(Size{372, 310}, 16), (Size{458, 382}));
  // 144 * 12 / 13 = 132.92, 256 * 12 / 13 = 236.31, 75 * 12 / 13 = 69.23,
  // 25 * 12 / 13 = 23.08
  EXPECT_EQ(ScaleToTextHeight(Rect{144, 256, 75, 25}, 12), (Rect{133, 236, 69, 23}));
}

TEST(ScaleToTextHeight, RoundsToTheNearestPixelOnBothSidesOfZero) {
  EXPECT_EQ(ScaleToTextHeight(1, 19), 1);    // 1.46
  EXPECT_EQ(ScaleToTextHeight(1, 20), 2);    // 1.54
  EXPECT_EQ(ScaleToTextHeight(-1, 19), -1);  // -1.46
  EXPECT_EQ(ScaleToTextHeight(-1, 20), -2);  // -1.54
}

TEST(ScaleToTextHeight, SixThirteenthsRoundTowardsZeroAndSevenAway) {
  // 13 is odd, so no product falls on a half: the nearest pixel is always
  // one side.
  EXPECT_EQ(ScaleToTextHeight(6, 1), 0);    // 0.46
  EXPECT_EQ(ScaleToTextHeight(7, 1), 1);    // 0.54
  EXPECT_EQ(ScaleToTextHeight(-6, 1), 0);   // -0.46
  EXPECT_EQ(ScaleToTextHeight(-7, 1), -1);  // -0.54
  EXPECT_EQ(ScaleToTextHeight(0, 40), 0);
}

TEST(ScaleToTextHeight, AProductBeyondAnIntIsStillExact) {
  // INT_MAX * 13 does not fit in an int.
  EXPECT_EQ(ScaleToTextHeight(INT_MAX, kDesignedTextHeight), INT_MAX);
  EXPECT_EQ(ScaleToTextHeight(INT_MIN, kDesignedTextHeight), INT_MIN);
  EXPECT_EQ(ScaleToTextHeight(INT_MAX / 2, 2 * kDesignedTextHeight), INT_MAX - 1);
}

TEST(ScaleToTextHeight, ARectangleScalesItsCornerAndSizeEachOnItsOwn) {
  // The right edge is the scaled left plus the scaled width, not the scaled
  // right edge: 10 * 20 / 13 = 15.38 and 10 * 20 / 13 again, so 15 + 15 =
  // 30, where 20 * 20 / 13 = 30.77 would round to 31.
  const Rect scaled = ScaleToTextHeight(Rect{10, 10, 10, 10}, 20);
  EXPECT_EQ(scaled, (Rect{15, 15, 15, 15}));
  EXPECT_EQ(scaled.right(), 30);
  EXPECT_EQ(scaled.bottom(), 30);
  EXPECT_EQ(ScaleToTextHeight(Rect{-1, -1, 0, 0}, 20), (Rect{-2, -2, 0, 0}));
}

}  // namespace
}  // namespace tambrel::ui
