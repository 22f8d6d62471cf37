/*
 * Checks the arithmetic that fits the form's layout to a font and a screen: scaling from the
 * designed text height of 13, conversion to Qt's types, the text height for a given dpi, and the
 * centred position. The expected values are worked out by hand, so a change of rounding shows up
 * here.
 */
#include "gui/FormScaling.h"

#include <gtest/gtest.h>

#include "ui/FormLayout.h"

namespace tambrel::gui {
namespace {

TEST(ScaleToTextHeight, TheDesignedHeightKeepsEveryRectangleAndSize) {
  EXPECT_EQ(ScaleToTextHeight(QRect(144, 256, 75, 25), 13), QRect(144, 256, 75, 25));
  EXPECT_EQ(ScaleToTextHeight(QSize(372, 310), 13), QSize(372, 310));
}

TEST(ScaleToTextHeight, ScalesRectanglesAndSizesInProportionToTheTextHeight) {
  EXPECT_EQ(ScaleToTextHeight(QRect(16, 40, 337, 205), 26), QRect(32, 80, 674, 410));
  // 372 * 16 / 13 = 457.85, 310 * 16 / 13 = 381.54
  EXPECT_EQ(ScaleToTextHeight(QSize(372, 310), 16), QSize(458, 382));
  // 25 * 12 / 13 = 23.08, 75 * 12 / 13 = 69.23
  EXPECT_EQ(ScaleToTextHeight(QRect(144, 256, 75, 25), 12), QRect(133, 236, 69, 23));
}

TEST(ToQRect, KeepsTheCornerAndTheSize) {
  EXPECT_EQ(ToQRect(ui::kRadioGroup1Bounds), QRect(16, 40, 337, 205));
  // The four values are left, top, width and height. A negative corner and a zero width pass
  // through unchanged.
  EXPECT_EQ(ToQRect(ui::Rect{-3, 7, 0, 1}), QRect(-3, 7, 0, 1));
  EXPECT_EQ(ToQSize(ui::kFormClientSize), QSize(372, 310));
}

TEST(TextHeightAt, IsTheDesignedHeightInProportionToTheDpi) {
  struct Case {
    qreal dpi;
    int text_height;
  };
  // 13 * dpi / 96: 16.25, 19.5 (a half, up), 26, 3.25 and a floor of 1.
  for (const Case& c :
       {Case{96, 13}, Case{120, 16}, Case{144, 20}, Case{192, 26}, Case{24, 3}, Case{1, 1}}) {
    EXPECT_EQ(TextHeightAt(c.dpi), c.text_height) << c.dpi;
  }
}

TEST(CentredTopLeft, CentresOnTheScreenIncludingItsOffset) {
  // (800 - 372) / 2 = 214 and (800 - 310) / 2 = 245.
  EXPECT_EQ(CentredTopLeft(QRect(0, 0, 800, 800), QSize(372, 310)), QPoint(214, 245));
  // The screen's own left edge is added: 1920 + (1280 - 380) / 2 = 2370.
  EXPECT_EQ(CentredTopLeft(QRect(1920, 0, 1280, 1024), QSize(380, 344)), QPoint(2370, 340));
  // Odd leftovers round down: 429 / 2 and 291 / 2.
  EXPECT_EQ(CentredTopLeft(QRect(0, 0, 801, 601), QSize(372, 310)), QPoint(214, 145));
}

}  // namespace
}  // namespace tambrel::gui
