#include "win32/TRadioGroup.h"

namespace tambrel::ui {
namespace {

// The buttons' inside of the group box, in units of the form's text height
// (13 at the designed size): below the caption line, clear of the frame.
RECT Inside(const RECT& bounds, int text_height) {
  const int margin = (text_height * 8 + 6) / 13;
  return RECT{bounds.left + margin, bounds.top + text_height + 1, bounds.right - 2,
              bounds.bottom - (text_height * 5 + 6) / 13};
}

}  // namespace

bool TRadioGroup::Create(HWND form, const RECT& bounds, const std::wstring& caption,
                         const std::vector<std::wstring>& items, int columns,
                         int first_button_id, HFONT font, int text_height) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(form, GWLP_HINSTANCE));
  box_ = ::CreateWindowExW(0, L"BUTTON", caption.c_str(),
                           WS_CHILD | WS_VISIBLE | BS_GROUPBOX, bounds.left,
                           bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                           form, nullptr, instance, nullptr);
  if (box_ == nullptr) return false;
  ::SendMessageW(box_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  first_button_id_ = first_button_id;
  const int count = static_cast<int>(items.size());
  if (columns < 1) columns = 1;
  const int rows = (count + columns - 1) / columns;
  const RECT inside = Inside(bounds, text_height);
  const int column_width = (inside.right - inside.left) / columns;
  const int inside_height = inside.bottom - inside.top;
  for (int i = 0; i < count; ++i) {
    const int column = i / rows;
    const int row = i % rows;
    // Row edges are rounded one by one so the rows fill the inside exactly.
    const int top = inside.top + row * inside_height / rows;
    const int bottom = inside.top + (row + 1) * inside_height / rows;
    // The first button starts the group the arrow keys move in. Each says
    // when it takes the focus, so the form knows that no push button has it.
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOTIFY |
                        (i == 0 ? WS_GROUP : 0);
    HWND button = ::CreateWindowExW(
        0, L"BUTTON", items[static_cast<size_t>(i)].c_str(), style,
        inside.left + column * column_width, top, column_width - 2, bottom - top, form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(first_button_id + i)), instance, nullptr);
    if (button == nullptr) return false;
    ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    buttons_.push_back(button);
  }
  return true;
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (::SendMessageW(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  }
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const bool chosen = index >= 0 && static_cast<size_t>(index) == i;
    ::SendMessageW(buttons_[i], BM_SETCHECK, chosen ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  MoveTabStopToChosen();
}

bool TRadioGroup::HandleCommand(int control_id, int notification) {
  const int index = control_id - first_button_id_;
  if (index < 0 || index >= Count()) return false;
  if (notification == BN_CLICKED) MoveTabStopToChosen();
  return true;
}

void TRadioGroup::MoveTabStopToChosen() {
  // Tab enters the group at its chosen button; with none chosen, at the
  // first.
  int chosen = ItemIndex();
  if (chosen < 0) chosen = 0;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const LONG_PTR style = ::GetWindowLongPtrW(buttons_[i], GWL_STYLE);
    const LONG_PTR wanted = static_cast<size_t>(chosen) == i ? (style | WS_TABSTOP)
                                                             : (style & ~LONG_PTR{WS_TABSTOP});
    if (wanted != style) ::SetWindowLongPtrW(buttons_[i], GWL_STYLE, wanted);
  }
}

}  // namespace tambrel::ui
