#include "win32/TRadioGroup.h"

#include "ui/RadioGroupCells.h"
#include "ui/TextHeightScale.h"

namespace tambrel::win32 {
namespace {

// The buttons' inside of the group box, in designed lengths scaled to the
// form's text height: below the caption line, clear of the frame.
ui::Rect Inside(const RECT& bounds, int text_height) {
  const int left = bounds.left + ui::ScaleToTextHeight(8, text_height);
  const int top = bounds.top + text_height + 1;
  const int right = bounds.right - 2;
  const int bottom = bounds.bottom - ui::ScaleToTextHeight(5, text_height);
  return ui::Rect{left, top, right - left, bottom - top};
}

}  // namespace

std::vector<RECT> TRadioGroup::ButtonBounds(const RECT& bounds, int count, int columns,
                                            int text_height) {
  const ui::Rect inside = Inside(bounds, text_height);
  std::vector<RECT> buttons;
  for (int i = 0; i < count; ++i) {
    const ui::Rect cell = ui::RadioGroupCell(inside, count, columns, i);
    buttons.push_back(
        RECT{cell.left, cell.top, cell.left + cell.width - 2, cell.top + cell.height});
  }
  return buttons;
}

int TRadioGroup::CaptionRoom(int button_width, int text_height) {
  // The check mark, as wide as a menu's, and the gap after it, which grows
  // with the font; a generous half line, as the systems' gaps differ.
  return button_width - ::GetSystemMetrics(SM_CXMENUCHECK) - (text_height + 1) / 2;
}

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
  const std::vector<RECT> places = ButtonBounds(bounds, count, columns, text_height);
  for (int i = 0; i < count; ++i) {
    const RECT& place = places[static_cast<size_t>(i)];
    // The first button starts the group the arrow keys move in. Each says
    // when it takes the focus, so the form knows that no push button has it.
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOTIFY |
                        (i == 0 ? WS_GROUP : 0);
    HWND button = ::CreateWindowExW(
        0, L"BUTTON", items[static_cast<size_t>(i)].c_str(), style, place.left, place.top,
        place.right - place.left, place.bottom - place.top, form,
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

}  // namespace tambrel::win32
