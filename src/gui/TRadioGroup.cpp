#include "gui/TRadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>

#include "ui/RadioGroupCells.h"
#include "ui/TextHeightScale.h"

namespace tambrel::gui {
namespace {

// Space between a cell's left edge and its button, and between the button
// and the cell's right edge, at the designed text height.
constexpr int kButtonIndent = 6;
constexpr int kButtonRightGap = 2;

}  // namespace

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
}

TRadioGroup::~TRadioGroup() = default;

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (const QRadioButton* button : buttons_) items.append(button->text());
  return items;
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QRadioButton* button : buttons_) delete button;
  buttons_.clear();
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // Exclusivity comes from the button group alone, so that choosing none
    // stays possible from code.
    button->setAutoExclusive(false);
    group_->addButton(button, i);
    buttons_.push_back(button);
    if (isVisible()) button->show();
  }
  FollowInTabOrder();
  ArrangeButtons();
}

void TRadioGroup::SetColumns(int columns) {
  columns_ = std::max(columns, 1);
  ArrangeButtons();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<size_t>(index)]->setChecked(true);
    return;
  }
  // An exclusive group never lets its last checked button go.
  QAbstractButton* checked = group_->checkedButton();
  if (checked == nullptr) return;
  group_->setExclusive(false);
  checked->setChecked(false);
  group_->setExclusive(true);
}

QRadioButton* TRadioGroup::Button(int index) const {
  return buttons_.at(static_cast<size_t>(index));
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

bool TRadioGroup::event(QEvent* event) {
  const bool handled = QGroupBox::event(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ArrangeButtons();
  return handled;
}

void TRadioGroup::FollowInTabOrder() {
  // New widgets come last in their window's tab order. The toolkit orders
  // only widgets that take the focus, so the group takes it for a moment.
  const Qt::FocusPolicy policy = focusPolicy();
  setFocusPolicy(Qt::TabFocus);
  QWidget* previous = this;
  for (QRadioButton* button : buttons_) {
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
  setFocusPolicy(policy);
}

void TRadioGroup::ArrangeButtons() {
  const int count = static_cast<int>(buttons_.size());
  const int text_height = QFontMetrics(font()).height();
  const int indent = ui::ScaleToTextHeight(kButtonIndent, text_height);
  const int right_gap = ui::ScaleToTextHeight(kButtonRightGap, text_height);
  const QRect inside = contentsRect();
  const ui::Rect group_inside{inside.left(), inside.top(), inside.width(), inside.height()};
  for (int i = 0; i < count; ++i) {
    const ui::Rect cell = ui::RadioGroupCell(group_inside, count, columns_, i);
    buttons_[static_cast<size_t>(i)]->setGeometry(cell.left + indent, cell.top,
                                                  cell.width - indent - right_gap, cell.height);
  }
}

}  // namespace tambrel::gui
