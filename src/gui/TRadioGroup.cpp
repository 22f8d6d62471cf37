#include "gui/TRadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>

namespace tambrel::ui {
namespace {

// Space between the group's frame and the buttons of each column.
constexpr int kButtonIndent = 6;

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
  Arrange();
}

void TRadioGroup::SetColumns(int columns) {
  columns_ = std::max(columns, 1);
  Arrange();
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
  Arrange();
}

bool TRadioGroup::event(QEvent* event) {
  const bool handled = QGroupBox::event(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Arrange();
  return handled;
}

void TRadioGroup::Arrange() {
  const int count = static_cast<int>(buttons_.size());
  if (count == 0) return;
  const int rows = (count + columns_ - 1) / columns_;
  const QRect inside = contentsRect();
  const int column_width = inside.width() / columns_;
  for (int i = 0; i < count; ++i) {
    const int column = i / rows;
    const int row = i % rows;
    // Row edges are rounded one by one so the rows fill the inside exactly.
    const int top = inside.top() + row * inside.height() / rows;
    const int bottom = inside.top() + (row + 1) * inside.height() / rows;
    buttons_[static_cast<size_t>(i)]->setGeometry(
        inside.left() + column * column_width + kButtonIndent, top, column_width - kButtonIndent,
        bottom - top);
  }
}

}  // namespace tambrel::ui
