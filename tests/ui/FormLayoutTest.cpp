/*
 * Pins the designed sizes and positions of the form's controls, then checks that the layout still
 * holds when it is scaled for other text heights. The scaling test takes the bounds from
 * Controls(), passes each through ScaleToTextHeight and compares the results with the scaled
 * client area and with each other. Describe() only words the failure messages.
 */
#include "ui/FormLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/TextHeightScale.h"

namespace tambrel::ui {
namespace {

struct PlacedControl {
  const char* name;
  Rect bounds;
};

// The status bar is not in this list: it has a height but no bounds, and the scaling test uses it
// as the lower limit instead. A control missing here goes unchecked at other text heights.
std::vector<PlacedControl> Controls() {
  return {{"Button1", kButton1Bounds},
          {"RadioGroup1", kRadioGroup1Bounds},
          {"Edit1", kEdit1Bounds},
          {"Label1", kLabel1Bounds},
          {"Button2", kButton2Bounds}};
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

std::string Describe(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
}

TEST(FormLayout, HoldsTheDesignedNumbers) {
  EXPECT_EQ(kFormClientSize, (Size{372, 310}));
  EXPECT_EQ(kFormOuterSize, (Size{380, 344}));
  EXPECT_EQ(kLabel1Bounds, (Rect{16, 16, 50, 13}));
  EXPECT_EQ(kButton1Bounds, (Rect{144, 256, 75, 25}));
  EXPECT_EQ(kRadioGroup1Bounds, (Rect{16, 40, 337, 205}));
  EXPECT_EQ(kRadioGroup1Columns, 2);
  EXPECT_EQ(kEdit1Bounds, (Rect{69, 13, 204, 21}));
  EXPECT_EQ(kButton2Bounds, (Rect{280, 11, 75, 25}));
  EXPECT_EQ(kStatusBar1Height, 19);
}

TEST(FormLayout, TheFrameAddsToTheClientArea) {
  EXPECT_GT(kFormOuterSize.width, kFormClientSize.width);
  EXPECT_GT(kFormOuterSize.height, kFormClientSize.height);
}

// At the designed height and at the text heights of other screens, every
// control stays inside the client area above the status bar, and no two
// controls cover each other.
TEST(FormLayout, ControlsStayApartAndAboveTheStatusBarAtEveryTextHeight) {
  for (int text_height = 8; text_height <= 40; ++text_height) {
    const Size client = ScaleToTextHeight(kFormClientSize, text_height);
    // At the designed size this is 310 - 19 = 291, and the lowest control, Button1, ends at 256 +
    // 25 = 281.
    const int status_bar_top = client.height - ScaleToTextHeight(kStatusBar1Height, text_height);
    const std::vector<PlacedControl> controls = Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
      const Rect a = ScaleToTextHeight(controls[i].bounds, text_height);
      // A control scaled down to nothing could still pass the position checks below, so its size
      // is checked first.
      EXPECT_GT(a.width, 0) << controls[i].name << " at " << text_height;
      EXPECT_GT(a.height, 0) << controls[i].name << " at " << text_height;
      EXPECT_GE(a.left, 0) << controls[i].name << " at " << text_height;
      EXPECT_GE(a.top, 0) << controls[i].name << " at " << text_height;
      EXPECT_LE(a.right(), client.width) << controls[i].name << " at " << text_height;
      EXPECT_LE(a.bottom(), status_bar_top) << controls[i].name << " at " << text_height;
      // Starting at i + 1 compares each pair once, ten pairs for five controls. The narrowest
      // designed gap is 3 pixels, from Label1's right edge at 16 + 50 = 66 to Edit1's left at 69.
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const Rect b = ScaleToTextHeight(controls[j].bounds, text_height);
        EXPECT_FALSE(Overlap(a, b))
            << controls[i].name << " " << Describe(a) << " and " << controls[j].name << " "
            << Describe(b) << " at " << text_height;
      }
    }
  }
}

}  // namespace
}  // namespace tambrel::ui
