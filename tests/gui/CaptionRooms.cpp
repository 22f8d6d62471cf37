/*
 * Measures how much space each caption of the main window needs and how much its control gives it.
 * MeasureCaptions takes the label and buttons first, then the group's title, then its items,
 * asking the widget style for the rectangles that text is drawn in. Room joins each rectangle with
 * the caption's size in the control's font, and Describe turns the result into a line for a
 * failure message.
 */
#include "gui/CaptionRooms.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "gui/CaptionFit.h"
#include "gui/TRadioGroup.h"
#include "gui/uMain.h"

namespace tambrel::testing {
namespace {

// The ink can reach past the advance, as with a slanted last letter. QRect's right() is the last
// pixel inside, so the ink's end is one more.
int NeededWidth(const QWidget& control, const QString& text) {
  const QFontMetrics metrics(control.font());
  return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

CaptionRoom Room(const QWidget& control, std::string name, const QString& caption,
                 const QRect& room) {
  return CaptionRoom{std::move(name),
                     caption,
                     NeededWidth(control, caption),
                     room.width(),
                     QFontMetrics(control.font()).height(),
                     room.height()};
}

// The rectangle is in the button's own coordinates and has to be moved before it is compared with
// anything in the parent.
QRect ButtonInside(const QAbstractButton& button, QStyle::SubElement inside) {
  const QStyleOptionButton option = gui::ButtonStyleOption(button);
  return button.style()->subElementRect(inside, &option, &button);
}

}  // namespace

std::vector<CaptionRoom> MeasureCaptions(const TForm1& form) {
  std::vector<CaptionRoom> rooms;
  rooms.push_back(Room(*form.Label1, "Label1", form.Label1->text(), form.Label1->contentsRect()));
  for (const QPushButton* button : {form.Button1, form.Button2}) {
    rooms.push_back(Room(*button, button->objectName().toStdString(), button->text(),
                         ButtonInside(*button, QStyle::SE_PushButtonContents)));
  }

  const gui::TRadioGroup& group = *form.RadioGroup1;
  QStyleOptionGroupBox option;
  option.initFrom(&group);
  option.text = group.title();
  // Both parts are named so that the style lays out the title and the frame together.
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const QRect frame =
      group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, &group);
  const QRect title =
      group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
  // The same indent is taken off at both ends: a frame 337 wide with an indent of 8 leaves 321 for
  // the title.
  const int indent = title.left() - frame.left();
  rooms.push_back(
      Room(group, "RadioGroup1", group.title(),
           QRect(title.left(), title.top(), frame.width() - 2 * indent, title.height())));

  // Items, in the group's coordinates.
  const QStringList items = group.Items();
  // Used below as an end that is itself left out, so an item's text stops before this pixel as
  // well.
  const int inside_end = group.contentsRect().right();  // the last pixel before the frame
  for (int i = 0; i < items.size(); ++i) {
    const QRadioButton& button = *group.Button(i);
    // Moved by the button's position into the group's coordinates, where the frame and the other
    // buttons can be compared with it.
    const QRect inside =
        ButtonInside(button, QStyle::SE_RadioButtonContents).translated(button.pos());
    int end = inside.right() + 1;  // the text is cut there
    end = std::min(end, inside_end);
    for (int j = 0; j < items.size(); ++j) {
      const QRadioButton& other = *group.Button(j);
      // Only a button that starts further right and shares some height with this text limits it.
      // The button itself and those in its own column fail the first condition, as their x is not
      // greater.
      if (other.x() > button.x() && other.y() < inside.bottom() &&
          other.geometry().bottom() > inside.top()) {
        end = std::min(end, other.x());
      }
    }
    rooms.push_back(Room(button, "RadioGroup1[" + std::to_string(i) + "]", items[i],
                         QRect(inside.left(), inside.top(), end - inside.left(), inside.height())));
  }
  return rooms;
}

std::string Describe(const CaptionRoom& room) {
  return room.control + " \"" + room.caption.toStdString() +
         "\": " + std::to_string(room.needed_width) + " of " + std::to_string(room.room_width) +
         " wide, " + std::to_string(room.text_height) + " of " + std::to_string(room.room_height) +
         " high";
}

}  // namespace tambrel::testing
