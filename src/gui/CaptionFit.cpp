#include "gui/CaptionFit.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace tambrel::gui {
namespace {

// The width `text` takes in `metrics`: its advance, or further where a
// glyph's ink reaches past it.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
  return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

bool Fits(const QFontMetrics& metrics, const QString& text, const QRect& room) {
  return TextWidth(metrics, text) <= room.width() && metrics.height() <= room.height();
}

}  // namespace

QStyleOptionButton ButtonStyleOption(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
    if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  }
  return option;
}

bool CaptionFits(const QWidget& control) {
  const QFontMetrics metrics(control.font());
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    return Fits(metrics, label->text(), label->contentsRect());
  }
  if (const auto* push = qobject_cast<const QPushButton*>(&control)) {
    const QStyleOptionButton option = ButtonStyleOption(*push);
    return Fits(metrics, push->text(),
                push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push));
  }
  if (const auto* radio = qobject_cast<const QRadioButton*>(&control)) {
    const QStyleOptionButton option = ButtonStyleOption(*radio);
    return Fits(metrics, radio->text(),
                radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio));
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxFrame, group);
    return Fits(metrics, group->title(), title) && title.left() > frame.left() &&
           title.right() < frame.right();
  }
  return true;
}

bool CaptionsFit(const QWidget& window) {
  if (!CaptionFits(window)) return false;
  const QList<QWidget*> children = window.findChildren<QWidget*>();
  return std::all_of(children.begin(), children.end(),
                     [](const QWidget* child) { return CaptionFits(*child); });
}

}  // namespace tambrel::gui
