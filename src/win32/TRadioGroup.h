#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tambrel::win32 {

// A titled group of radio buttons, one per item, of which exactly one is
// chosen once an item is. The group box and the buttons are children of the
// form (so the form gets the buttons' clicks, and BN_SETFOCUS when one takes
// the focus), made one after the other, so they stand together in the tab
// order; the chosen button alone is a tab stop, and the arrow keys move the
// choice within the group. The box paints only its frame and caption, and no
// sibling clips another, so the buttons show over the box's inside.
//
// The items stand in `columns` columns, each button in its cell of the
// group's inside (ui::RadioGroupCell).
class TRadioGroup {
 public:
  TRadioGroup() = default;
  TRadioGroup(const TRadioGroup&) = delete;
  TRadioGroup& operator=(const TRadioGroup&) = delete;

  // Makes the group box with `caption` at `bounds` (in the form's client
  // area) and one automatic radio button per item, with control ids from
  // `first_button_id` on, in `font`. Chooses none. Returns false when a
  // window could not be made; what was made stays with the form, which
  // destroys it.
  bool Create(HWND form, const RECT& bounds, const std::wstring& caption,
              const std::vector<std::wstring>& items, int columns, int first_button_id, HFONT font,
              int text_height);

  // Where the buttons of `count` items in `columns` columns stand in a
  // group at `bounds`, in the order of the items.
  static std::vector<RECT> ButtonBounds(const RECT& bounds, int count, int columns,
                                        int text_height);
  // The width a button of `button_width` leaves for its caption beside its
  // check mark.
  static int CaptionRoom(int button_width, int text_height);

  // The chosen item's index; -1 when none is chosen.
  int ItemIndex() const;
  // Chooses the item at `index`; any index without an item chooses none.
  void SetItemIndex(int index);

  // Call on every WM_COMMAND of the form: keeps the tab stop on the chosen
  // button after the user chose another. True when `control_id` is one of
  // the group's buttons.
  bool HandleCommand(int control_id, int notification);

  HWND Handle() const { return box_; }
  HWND Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(buttons_.size()); }

 private:
  void MoveTabStopToChosen();

  HWND box_ = nullptr;
  std::vector<HWND> buttons_;
  int first_button_id_ = 0;
};

}  // namespace tambrel::win32
