#pragma once

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QResizeEvent;

namespace tambrel::gui {

// A titled group of radio buttons, one per item, of which at most one is
// chosen. The items stand in `columns` columns, each button in its cell of
// the group's inside (ui::RadioGroupCell), indented from the cell's left
// edge and ending short of its right one, so that no caption runs into the
// next column or the frame. Both margins grow with the group's text height.
//
// The form sets the three properties below, in this order: items, columns,
// itemIndex.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ Items WRITE SetItems)
  Q_PROPERTY(int columns READ Columns WRITE SetColumns)
  Q_PROPERTY(int itemIndex READ ItemIndex WRITE SetItemIndex)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);
  ~TRadioGroup() override;

  // The captions, one button each. Setting them makes new buttons, which
  // follow the group in the tab order, and chooses none.
  QStringList Items() const;
  void SetItems(const QStringList& items);

  // The number of columns, at least 1.
  int Columns() const { return columns_; }
  void SetColumns(int columns);

  // The chosen item's index; -1 when none is chosen.
  int ItemIndex() const;
  // Chooses the item at `index`; -1, or any index without an item, chooses
  // none. The user can only choose another item, never none.
  void SetItemIndex(int index);

  // The button of the item at `index` (0 to Items().size() - 1).
  QRadioButton* Button(int index) const;

  // Places every button in its cell for the group's present size and font.
  // The group does so itself when it is resized or its font changes; call
  // this after resizing a hidden group, which gets its resize only when it
  // is shown.
  void ArrangeButtons();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Re-arranges the buttons when the title's font changes the inside.
  bool event(QEvent* event) override;

 private:
  // Puts the buttons, in item order, right after the group in its window's
  // tab order, wherever the group stands in it.
  void FollowInTabOrder();
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
  int columns_ = 1;
};

}  // namespace tambrel::gui
