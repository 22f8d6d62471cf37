// Every caption of the main window fits its control, in the font the window
// really draws it in. The tests run in both window test programs: on the
// offscreen platform at 96 dots per inch, and on a virtual X display at each
// dpi the build registers (TAMBREL_TEST_DPI), with the form's font file
// installed and with it missing (TAMBREL_TEST_FONT_FILE names a file that
// does not exist; the test program's entry loads the form's fonts from it).
// Each program instantiates them for its platform (gui/WindowCaptions.h).

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "gui/CaptionRooms.h"
#include "gui/FormFonts.h"
#include "gui/FormScaling.h"
#include "gui/WindowCaptions.h"
#include "ui/FormLayout.h"
#include "ui/TextHeightScale.h"

namespace tambrel::testing {
namespace {

// The font file the test program was told to load the form's fonts from;
// empty for the installed one.
QString FontFileOverride() { return qEnvironmentVariable("TAMBREL_TEST_FONT_FILE"); }

TEST_P(WindowCaptions, EveryCaptionFitsItsControl) {
  ASSERT_EQ(QGuiApplication::platformName(), QString::fromLatin1(GetParam()));
  const std::vector<CaptionRoom> rooms = MeasureCaptions(form_);
  // The label, both buttons, the list's title and its 22 items.
  ASSERT_EQ(rooms.size(), 26u);
  std::cout << "font \"" << QFontInfo(form_.Label1->font()).family().toStdString() << "\" "
            << QFontMetrics(form_.Label1->font()).height() << " px high, screen "
            << QGuiApplication::primaryScreen()->logicalDotsPerInchY() << " dpi\n";
  for (const CaptionRoom& room : rooms) {
    std::cout << "  " << Describe(room) << "\n";
    EXPECT_LE(room.needed_width, room.room_width) << Describe(room);
    EXPECT_LE(room.text_height, room.room_height) << Describe(room);
  }
}

TEST_P(WindowCaptions, TheFontIsTheFormsWhereInstalledElseAFallbackOfTheSameHeight) {
  const QScreen& screen = *QGuiApplication::primaryScreen();
  if (const char* dpi = std::getenv("TAMBREL_TEST_DPI")) {
    EXPECT_EQ(screen.logicalDotsPerInchY(), std::atof(dpi));
  }
  // The window scales itself, never the toolkit: magnified, a bitmap font is
  // drawn from its small size at spread-out places.
  EXPECT_EQ(form_.devicePixelRatioF(), 1.0);

  const QFont font = form_.Label1->font();
  const int text_height = QFontMetrics(font).height();
  const int wanted = gui::TextHeightAt(screen.logicalDotsPerInchY());
  const std::vector<int>& sizes = gui::FormFontTextHeights();
  const bool installed = FontFileOverride().isEmpty()
                             ? QFile::exists(QString::fromLatin1(gui::kMsSansSerifPath))
                             : QFile::exists(FontFileOverride());
  EXPECT_EQ(sizes.empty(), !installed);
  if (installed) {
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(gui::kFormFamily));
    // Drawn in the size it is measured in, the one nearest the height wanted.
    EXPECT_EQ(QFontInfo(font).pixelSize(), text_height);
    ASSERT_FALSE(sizes.empty());
    const int nearest = *std::min_element(sizes.begin(), sizes.end(), [wanted](int a, int b) {
      return std::abs(a - wanted) < std::abs(b - wanted);
    });
    EXPECT_EQ(text_height, nearest);
  } else {
    EXPECT_NE(QFontInfo(font).family(), QString::fromLatin1(gui::kFormFamily));
    EXPECT_LE(std::abs(text_height - wanted), 1) << "wanted " << wanted;
  }
}

TEST_P(WindowCaptions, TheLayoutIsScaledToTheFontsTextHeight) {
  const int text_height = QFontMetrics(form_.Label1->font()).height();
  const auto scaled = [text_height](const ui::Rect& bounds) {
    return gui::ToQRect(ui::ScaleToTextHeight(bounds, text_height));
  };
  const auto place = [this](const QWidget& control) {
    return QRect(control.mapTo(&form_, QPoint(0, 0)), control.size());
  };
  EXPECT_EQ(form_.size(), gui::ToQSize(ui::ScaleToTextHeight(ui::kFormClientSize, text_height)));
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
  EXPECT_EQ(place(*form_.Label1), scaled(ui::kLabel1Bounds));
  EXPECT_EQ(place(*form_.Button1), scaled(ui::kButton1Bounds));
  EXPECT_EQ(place(*form_.RadioGroup1), scaled(ui::kRadioGroup1Bounds));
  EXPECT_EQ(place(*form_.Edit1), scaled(ui::kEdit1Bounds));
  EXPECT_EQ(place(*form_.Button2), scaled(ui::kButton2Bounds));
  EXPECT_EQ(form_.StatusBar1->height(), ui::ScaleToTextHeight(ui::kStatusBar1Height, text_height));
  // Every control draws its text in the form's one font.
  for (int i = 0; i < form_.RadioGroup1->Items().size(); ++i) {
    EXPECT_EQ(form_.RadioGroup1->Button(i)->font(), form_.Label1->font()) << i;
  }
}

}  // namespace
}  // namespace tambrel::testing
