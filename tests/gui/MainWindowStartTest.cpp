// The main window as it first appears.

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>

#include "cleaning/FormatCatalogue.h"
#include "gui/FormFonts.h"
#include "gui/FormScaling.h"
#include "gui/MainWindowFixture.h"
#include "ui/FormLayout.h"
#include "ui/TextHeightScale.h"

namespace tambrel::testing {
namespace {

// Where a control stands in the window's client area.
QRect PlaceInWindow(const QWidget& control, const QWidget& window) {
  // A widget's own position is relative to its parent, which need not be the window, so its corner
  // is mapped instead. The window must be an ancestor of the control.
  return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

using MainWindowStartTest = MainWindowTest;

TEST_F(MainWindowStartTest, TheLayoutIsDesignedForThisTextHeight) {
  // Every number below holds at the designed text height of 13 pixels, which
  // the form's font has at 96 pixels per inch.
  EXPECT_EQ(QFontMetrics(form_.Label1->font()).height(), 13);
}

TEST_F(MainWindowStartTest, ClientAreaAndControlsStandWhereTheLayoutPutsThem) {
  // The layout's numbers themselves are checked where the layout is
  // (tests/ui); here, that the window follows it, at this text height.
  const int text_height = QFontMetrics(form_.Label1->font()).height();
  // Scales by the height the font really has, so the comparison still holds if the font is not the
  // designed one. At 13 it changes nothing.
  const auto scaled = [text_height](const ui::Rect& bounds) {
    return gui::ToQRect(ui::ScaleToTextHeight(bounds, text_height));
  };
  const QSize client = gui::ToQSize(ui::ScaleToTextHeight(ui::kFormClientSize, text_height));
  const int status_bar_height = ui::ScaleToTextHeight(ui::kStatusBar1Height, text_height);
  // size() leaves out the window frame, so this is the client area alone.
  EXPECT_EQ(form_.size(), client);
  EXPECT_EQ(PlaceInWindow(*form_.Label1, form_), scaled(ui::kLabel1Bounds));
  EXPECT_EQ(PlaceInWindow(*form_.Button1, form_), scaled(ui::kButton1Bounds));
  EXPECT_EQ(PlaceInWindow(*form_.RadioGroup1, form_), scaled(ui::kRadioGroup1Bounds));
  EXPECT_EQ(PlaceInWindow(*form_.Edit1, form_), scaled(ui::kEdit1Bounds));
  EXPECT_EQ(PlaceInWindow(*form_.Button2, form_), scaled(ui::kButton2Bounds));
  EXPECT_EQ(PlaceInWindow(*form_.StatusBar1, form_),
            QRect(0, client.height() - status_bar_height, client.width(), status_bar_height));
}

TEST_F(MainWindowStartTest, IsCentredOnThePrimaryScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect frame = form_.frameGeometry();
  // One pixel of slack, since halves are rounded down. On a screen 801 wide the centre is 400,
  // while a frame 372 wide placed at 214 has its centre at 399.
  EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
}

TEST_F(MainWindowStartTest, CaptionsAreTheLayouts) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Tambrel"));
  EXPECT_EQ(form_.Label1->text(), QStringLiteral("File Name:"));
  EXPECT_EQ(form_.Button1->text(), QStringLiteral("Limpar"));
  EXPECT_EQ(form_.Button2->text(), QStringLiteral("Open"));
  EXPECT_EQ(form_.RadioGroup1->title(), QStringLiteral("Formato"));
}

TEST_F(MainWindowStartTest, TheFormatListShowsTheCatalogueInTwoColumnsOfEleven) {
  const QStringList items = form_.RadioGroup1->Items();
  // Stops the test here on a wrong count, before the loops index the items and buttons.
  ASSERT_EQ(items.size(), cleaning::kFormatCount);
  for (int i = 0; i < cleaning::kFormatCount; ++i) {
    const std::string_view caption = cleaning::AllFormats()[static_cast<size_t>(i)].caption;
    // Items stand in catalogue order, so a button's index is also its format's index.
    EXPECT_EQ(items[i].toStdString(), caption) << i;
  }
  const QRadioButton* const first_left = form_.RadioGroup1->Button(0);
  const QRadioButton* const first_right = form_.RadioGroup1->Button(11);
  EXPECT_EQ(first_left->text(), QStringLiteral("Mapa (*.kxm)"));
  EXPECT_EQ(form_.RadioGroup1->Button(10)->text(), QStringLiteral("MapIndex (*.kxi)"));
  EXPECT_EQ(first_right->text(), QStringLiteral("MainChar (*.kxd)"));
  EXPECT_EQ(form_.RadioGroup1->Button(21)->text(), QStringLiteral("MainCharSMD (*.kxd)"));
  EXPECT_EQ(first_right->y(), first_left->y());
  // The right column starts no earlier than the left one ends, so the two cannot overlap.
  EXPECT_GE(first_right->x(), first_left->x() + first_left->width());
  for (int i = 0; i < cleaning::kFormatCount; ++i) {
    const QRadioButton* button = form_.RadioGroup1->Button(i);
    // Buttons run down the left column first, then the right. Button 14 is row 3 on the right: its
    // x is compared with button 11 and its y with button 13.
    const int row = i % 11;
    const QRadioButton* top = i < 11 ? first_left : first_right;
    EXPECT_EQ(button->x(), top->x()) << i;
    // The top row has nothing above it; the button before 11 is the foot of the left column.
    if (row > 0) {
      const QRadioButton* above = form_.RadioGroup1->Button(i - 1);
      EXPECT_GE(button->y(), above->y() + above->height()) << i;
    }
    // Readable: the whole caption fits, inside the group.
    EXPECT_LE(button->sizeHint().width(), button->width()) << i;
    EXPECT_TRUE(form_.RadioGroup1->contentsRect().contains(button->geometry())) << i;
    EXPECT_TRUE(button->isVisible()) << i;
  }
}

TEST_F(MainWindowStartTest, MapaIsChosenTheFieldAndStatusBarAreEmpty) {
  EXPECT_EQ(form_.RadioGroup1->ItemIndex(), 0);
  EXPECT_TRUE(form_.RadioGroup1->Button(0)->isChecked());
  // QString compares a null string and an empty one as equal, so either passes.
  EXPECT_EQ(form_.Edit1->text(), QString());
  EXPECT_EQ(form_.OpenDialog1.FileName(), "");
  EXPECT_EQ(form_.StatusBar1->currentMessage(), QString());
  // A message could also be shown by a label placed in the bar, which currentMessage() would not
  // report.
  EXPECT_TRUE(form_.StatusBar1->findChildren<QLabel*>().isEmpty());
  EXPECT_FALSE(form_.CDSLeitura.Active());
  EXPECT_FALSE(form_.CDSGravacao.Active());
  EXPECT_EQ(form_.CDSLeitura.Name(), "CDSLeitura");
  EXPECT_EQ(form_.CDSGravacao.Name(), "CDSGravacao");
}

TEST_F(MainWindowStartTest, LimparHasTheFocusAndTabRunsThroughTheLayoutsOrder) {
  EXPECT_EQ(QApplication::focusWidget(), form_.Button1);
  // Limpar, the chosen format, the field, Open, and round again.
  const auto press_tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
  press_tab();
  // The whole group is a single tab stop, the chosen button. The next press leaves the group
  // instead of going on to the second format.
  EXPECT_EQ(QApplication::focusWidget(), form_.RadioGroup1->Button(0));
  press_tab();
  EXPECT_EQ(QApplication::focusWidget(), form_.Edit1);
  press_tab();
  EXPECT_EQ(QApplication::focusWidget(), form_.Button2);
  press_tab();
  EXPECT_EQ(QApplication::focusWidget(), form_.Button1);
}

// Enter and the keypad's Enter press the focused button, as on Windows;
// with a modifier held, or on another control, they press nothing.
TEST_F(MainWindowStartTest, EnterPressesTheFocusedButton) {
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool presses;
  };
  const Press presses[] = {
      {Qt::Key_Return, Qt::NoModifier, true},
      {Qt::Key_Enter, Qt::KeypadModifier, true},
      {Qt::Key_Return, Qt::ControlModifier, false},
      {Qt::Key_Return, Qt::AltModifier, false},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(QKeySequence(press.key | press.modifiers).toString().toStdString());
    // The watcher keeps its lists across all the presses, so each round counts from what is
    // already there. With one box seen so far, a press that works must give two.
    const size_t boxes = watcher_.boxes().size();
    const size_t dialogs = watcher_.file_dialogs().size();
    form_.Button1->setFocus();
    QTest::keyClick(form_.Button1, press.key, press.modifiers);
    // The count can be read straight after the key because the watcher has answered the box by
    // then. A box left open would hold up the test.
    EXPECT_EQ(watcher_.boxes().size(), boxes + (press.presses ? 1 : 0));
    // The focus is set again for each button, since the rule concerns the focused button and the
    // previous press may have opened a box.
    form_.Button2->setFocus();
    QTest::keyClick(form_.Button2, press.key, press.modifiers);
    EXPECT_EQ(watcher_.file_dialogs().size(), dialogs + (press.presses ? 1 : 0));
  }
  // In the field, Enter is the field's: no box, no dialog.
  const size_t boxes = watcher_.boxes().size();
  // The earlier rounds have added boxes, so the count is taken afresh above and must now stay the
  // same.
  form_.Edit1->setFocus();
  QTest::keyClick(form_.Edit1, Qt::Key_Return);
  EXPECT_EQ(watcher_.boxes().size(), boxes);
  EXPECT_EQ(watcher_.unexpected(), 0);
}

TEST_F(MainWindowStartTest, TabReachesTheChosenFormatNotTheFirst) {
  ChooseFormat(14);
  // The click on the format may have moved the focus into the group, so Tab has to start again
  // from the button before it.
  form_.Button1->setFocus();
  QTest::keyClick(form_.Button1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_.RadioGroup1->Button(14));
}

TEST_F(MainWindowStartTest, HasAFixedSizeAndNoMaximiseButton) {
  // The unscaled size is right only while the text height is 13, which the first test checks.
  const QSize client = gui::ToQSize(ui::kFormClientSize);
  // Equal minimum and maximum sizes are what fixes the window's size.
  EXPECT_EQ(form_.minimumSize(), client);
  EXPECT_EQ(form_.maximumSize(), client);
  const Qt::WindowFlags flags = form_.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  // Qt holds a resize within these limits, so asking for 500 by 400 still leaves 372 by 310.
  form_.resize(500, 400);
  EXPECT_EQ(form_.size(), client);
}

TEST_F(MainWindowStartTest, TheSizeGripChangesNothing) {
  auto* grip = form_.StatusBar1->findChild<QSizeGrip*>();
  // findChild gives null when the bar has no grip, and the lines below use the pointer.
  ASSERT_NE(grip, nullptr);
  const QPoint inside(grip->width() / 2, grip->height() / 2);
  QTest::mousePress(grip, Qt::LeftButton, {}, inside);
  // Positions are relative to the grip. The drag goes 60 right and 40 down, which would enlarge a
  // window that could be resized.
  QTest::mouseMove(grip, inside + QPoint(60, 40));
  QTest::mouseRelease(grip, Qt::LeftButton, {}, inside + QPoint(60, 40));
  EXPECT_EQ(form_.size(), gui::ToQSize(ui::kFormClientSize));
}

TEST_F(MainWindowStartTest, ControlsUseTheFormsFontAndTheStatusBarTheSystems) {
  const QFont form_font = form_.Label1->font();
  // pointSize() gives -1 for a font set in pixels, so this also checks that the size was set in
  // points.
  EXPECT_EQ(form_font.pointSize(), 8);
  // The casts give the list one element type; the controls' own pointer types differ, and the loop
  // could not deduce one from them.
  for (const QWidget* control :
       {static_cast<const QWidget*>(form_.Button1), static_cast<const QWidget*>(form_.Edit1),
        static_cast<const QWidget*>(form_.Button2),
        static_cast<const QWidget*>(form_.RadioGroup1->Button(0))}) {
    EXPECT_EQ(control->font(), form_font) << control->objectName().toStdString();
  }
  if (QFile::exists(QString::fromLatin1(gui::kMsSansSerifPath))) {
    // A QFont holds the family asked for, while QFontInfo reports the one actually found. Only the
    // second shows that the font file was loaded, so it is checked only where that file exists.
    EXPECT_EQ(QFontInfo(form_font).family(), QStringLiteral("MS Sans Serif"));
  }
  EXPECT_EQ(form_.StatusBar1->font(), QApplication::font());
}

TEST_F(MainWindowStartTest, ShowsTheProgramsIcon) {
  // Lists the sizes the icon really has pictures for. The two below must both be there, as a
  // scaled picture would not appear in the list.
  const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  // Copies of a QIcon share one cache key, so equal keys mean the window shows the application's
  // icon and not another that merely looks like it.
  EXPECT_EQ(form_.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

}  // namespace
}  // namespace tambrel::testing
