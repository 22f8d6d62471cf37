#include "gui/TRadioGroup.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

namespace tambrel::gui {
namespace {

class TRadioGroupTest : public ::testing::Test {
 protected:
  TRadioGroupTest() {
    group_.setTitle(QStringLiteral("Group"));
    group_.setGeometry(0, 0, 300, 200);
    group_.SetItems({"a", "b", "c", "d", "e"});
    group_.SetColumns(2);
    // Shown so that the layout is applied; the tests read button positions and send clicks to
    // them.
    group_.show();
  }

  TRadioGroup group_;
};

TEST_F(TRadioGroupTest, FillsTheColumnsOneAfterTheOther) {
  // Five items in two columns: three rows, a b c down the left, d e down the
  // right, level with a and b.
  ASSERT_EQ(group_.Items(), QStringList({"a", "b", "c", "d", "e"}));
  for (int i : {1, 2}) {
    EXPECT_EQ(group_.Button(i)->x(), group_.Button(0)->x());
    EXPECT_GT(group_.Button(i)->y(), group_.Button(i - 1)->y());
  }
  // Greater than x plus width minus 1 means at or past the first free pixel: for a left button at
  // 10 and 90 wide, the right column starts at 100 or later.
  EXPECT_GT(group_.Button(3)->x(), group_.Button(0)->x() + group_.Button(0)->width() - 1);
  EXPECT_EQ(group_.Button(4)->x(), group_.Button(3)->x());
  EXPECT_EQ(group_.Button(3)->y(), group_.Button(0)->y());
  EXPECT_EQ(group_.Button(4)->y(), group_.Button(1)->y());
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(group_.contentsRect().contains(group_.Button(i)->geometry())) << i;
  }
}

TEST_F(TRadioGroupTest, ItemsAloneChooseNothing) {
  EXPECT_EQ(group_.ItemIndex(), -1);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(group_.Button(i)->isChecked()) << i;
}

TEST_F(TRadioGroupTest, ItemIndexChoosesExactlyOneItem) {
  group_.SetItemIndex(3);
  EXPECT_EQ(group_.ItemIndex(), 3);
  group_.SetItemIndex(1);
  EXPECT_EQ(group_.ItemIndex(), 1);
  EXPECT_FALSE(group_.Button(3)->isChecked());
}

TEST_F(TRadioGroupTest, MinusOneOrAMissingItemChoosesNone) {
  group_.SetItemIndex(2);
  group_.SetItemIndex(-1);
  EXPECT_EQ(group_.ItemIndex(), -1);
  group_.SetItemIndex(2);
  // Valid indexes run from 0 to 4, so 5 is the first one past the end. Item 2 is chosen again
  // beforehand so that the -1 must come from this call.
  group_.SetItemIndex(5);
  EXPECT_EQ(group_.ItemIndex(), -1);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(group_.Button(i)->isChecked()) << i;
  // The buttons stay exclusive afterwards.
  group_.SetItemIndex(0);
  // Two choices in a row are needed: only the second can show that choosing one button still
  // clears another.
  group_.SetItemIndex(4);
  EXPECT_FALSE(group_.Button(0)->isChecked());
}

TEST_F(TRadioGroupTest, TheUserChoosesAnotherItemButNeverNone) {
  // Clicks on the round indicator, where a user would.
  const auto click = [this](int index) {
    QTest::mouseClick(group_.Button(index), Qt::LeftButton, {},
                      QPoint(6, group_.Button(index)->height() / 2));
  };
  group_.SetItemIndex(0);
  click(4);
  EXPECT_EQ(group_.ItemIndex(), 4);
  // A second click on the chosen item must not toggle it off.
  click(4);
  EXPECT_EQ(group_.ItemIndex(), 4);
  EXPECT_FALSE(group_.Button(0)->isChecked());
}

TEST_F(TRadioGroupTest, NewItemsReplaceTheOldButtons) {
  group_.SetItemIndex(1);
  group_.SetItems({"x", "y"});
  EXPECT_EQ(group_.Items(), QStringList({"x", "y"}));
  EXPECT_EQ(group_.ItemIndex(), -1);
  // Counts the children at once, without returning to the event loop: old buttons merely queued
  // for deletion would still be found, making seven instead of two.
  EXPECT_EQ(group_.findChildren<QRadioButton*>().size(), 2);
}


TEST(TRadioGroupTabOrder, NewButtonsFollowTheGroupWhereverItStands) {
  // The group stands between two fields in its window's tab order; its
  // items come later, as the form sets them after the form is made.
  QWidget window;
  QLineEdit before(&window);
  TRadioGroup group(&window);
  QLineEdit after(&window);
  for (const QStringList& items : {QStringList{"a", "b", "c"}, QStringList{"x", "y"}}) {
    group.SetItems(items);
    EXPECT_EQ(before.nextInFocusChain(), &group);
    QWidget* expected_previous = &group;
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_EQ(expected_previous->nextInFocusChain(), group.Button(i)) << i;
      expected_previous = group.Button(i);
    }
    EXPECT_EQ(expected_previous->nextInFocusChain(), &after);
    // The group itself still takes no focus.
    EXPECT_EQ(group.focusPolicy(), Qt::NoFocus);
  }
}

}  // namespace
}  // namespace tambrel::gui
