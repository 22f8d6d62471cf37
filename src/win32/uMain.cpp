#include "win32/uMain.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "cleaning/CleanOperation.h"
#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "ui/FormLayout.h"
#include "ui/TextHeightScale.h"
#include "win32/FormFont.h"
#include "win32/WideText.h"

namespace tambrel {
namespace {

// Where the controls stand is the shared layout (ui/FormLayout.h).
constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr wchar_t kCaption[] = L"Tambrel";

constexpr wchar_t kButton1Caption[] = L"Limpar";
constexpr wchar_t kRadioGroup1Caption[] = L"Formato";
constexpr wchar_t kButton2Caption[] = L"Open";
constexpr wchar_t kLabel1Caption[] = L"File Name:";

// Control ids; none is IDOK or IDCANCEL. Escape, and Enter while no push
// button has the focus, send those to the window (the dialog manager's keys
// for a window without a default button), and the window has no control to
// take them: they do nothing.
enum ControlId : int {
  kButton1Id = 101,
  kEdit1Id,
  kButton2Id,
  kLabel1Id,
  kStatusBar1Id,
  kRadioGroup1FirstId = 200,
};

// The clean's inputs, read from the window when the clean asks for them.
class WindowInputs final : public cleaning::CleanInputs {
 public:
  WindowInputs(const win32::TRadioGroup& format_list, HWND file_name_field)
      : format_list_(format_list), file_name_field_(file_name_field) {}

  int FormatIndex() const override { return format_list_.ItemIndex(); }
  std::string FileNameText() const override {
    const int length = ::GetWindowTextLengthW(file_name_field_);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(file_name_field_, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return win32::Utf8FromWide(text);
  }

 private:
  const win32::TRadioGroup& format_list_;
  HWND file_name_field_;
};

// The format list's items: the format catalogue's captions, in its order.
std::vector<std::wstring> FormatCaptions() {
  std::vector<std::wstring> items;
  for (const cleaning::FormatRow& row : cleaning::AllFormats()) {
    items.push_back(win32::WideFromUtf8(row.caption));
  }
  return items;
}

// A rectangle of the layout, scaled to the text height, as the system's.
RECT ScaledRect(const ui::Rect& bounds, int text_height) {
  const ui::Rect scaled = ui::ScaleToTextHeight(bounds, text_height);
  return RECT{scaled.left, scaled.top, scaled.right(), scaled.bottom()};
}

// The captions of the window and the width each control leaves for its
// text, with the layout scaled to `text_height`.
std::vector<win32::CaptionRoom> CaptionRooms(int text_height) {
  auto width = [&](const ui::Rect& bounds) {
    const RECT rect = ScaledRect(bounds, text_height);
    return static_cast<int>(rect.right - rect.left);
  };
  // A push button's text stays clear of its raised frame and of the focus
  // frame inside it; a group's caption is set into the top of its frame,
  // in from both corners.
  const int button_frame = 4 * ::GetSystemMetrics(SM_CXEDGE);
  std::vector<win32::CaptionRoom> rooms{
      {kLabel1Caption, width(ui::kLabel1Bounds)},
      {kButton1Caption, width(ui::kButton1Bounds) - button_frame},
      {kButton2Caption, width(ui::kButton2Bounds) - button_frame},
      {kRadioGroup1Caption, width(ui::kRadioGroup1Bounds) - 2 * text_height},
  };
  const std::vector<std::wstring> items = FormatCaptions();
  const std::vector<RECT> buttons = win32::TRadioGroup::ButtonBounds(
      ScaledRect(ui::kRadioGroup1Bounds, text_height), static_cast<int>(items.size()),
      ui::kRadioGroup1Columns, text_height);
  for (size_t i = 0; i < items.size(); ++i) {
    const int button_width = static_cast<int>(buttons[i].right - buttons[i].left);
    rooms.push_back({items[i], win32::TRadioGroup::CaptionRoom(button_width, text_height)});
  }
  return rooms;
}

bool RegisterFormClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW form_class{};
  if (::GetClassInfoExW(instance, kWindowClass, &form_class)) return true;
  form_class.cbSize = sizeof form_class;
  form_class.lpfnWndProc = procedure;
  form_class.hInstance = instance;
  // The program's icon; the system's default one when the resource is
  // missing.
  form_class.hIcon = ::LoadIconW(instance, L"MAINICON");
  if (form_class.hIcon == nullptr) form_class.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  form_class.hIconSm = static_cast<HICON>(
      ::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                   ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  form_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  form_class.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
  form_class.lpszClassName = kWindowClass;
  return ::RegisterClassExW(&form_class) != 0;
}

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                             WS_MINIMIZEBOX;

}  // namespace

TForm1::TForm1(win32::TApplication& application, FileSystem& fs)
    : application_(application),
      fs_(fs),
      text_forms_(dataset::FormatSettings::FromLocale()),
      CDSLeitura(fs, text_forms_, "CDSLeitura"),
      CDSGravacao(fs, text_forms_, "CDSGravacao") {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (!RegisterFormClass(instance, &TForm1::WindowProcedure)) return;
  // The layout's face where this system has it, else one that it has, at
  // a size at which every caption fits; the layout scales by the text
  // height of that face at the form's size.
  const win32::FormFont form_font = win32::MakeFormFont(&CaptionRooms);
  font_ = form_font.font;
  if (form_font.text_height > 0) text_height_ = form_font.text_height;
  const ui::Size outer = ui::ScaleToTextHeight(ui::kFormOuterSize, text_height_);
  outer_size_ = SIZE{outer.width, outer.height};
  // The client size first, as the layout gives it; the size limits then
  // hold the outer size, whatever the frame.
  const ui::Size client = ui::ScaleToTextHeight(ui::kFormClientSize, text_height_);
  RECT frame{0, 0, client.width, client.height};
  ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
  ::CreateWindowExW(0, kWindowClass, kCaption, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                    instance, this);
  if (window_ == nullptr) return;
  message_box_.SetFallbackOwner(window_);
  OpenDialog1.SetOwner(window_);
  if (!CreateControls()) {
    ::DestroyWindow(window_);
    return;
  }
  // Applies the size limits to the size made from the client size.
  ::SetWindowPos(window_, nullptr, 0, 0, outer_size_.cx, outer_size_.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RadioGroup1.SetItemIndex(0);
}

TForm1::~TForm1() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (font_ != nullptr) ::DeleteObject(font_);
}

bool TForm1::CreateControls() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  auto make = [&](const wchar_t* window_class, const wchar_t* text, DWORD style,
                  DWORD extended_style, const ui::Rect& bounds, int id) {
    const RECT rect = ScaledRect(bounds, text_height_);
    HWND control = ::CreateWindowExW(
        extended_style, window_class, text, WS_CHILD | WS_VISIBLE | style,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control != nullptr) {
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    return control;
  };

  // Made in tab order: the order of the children is the order Tab moves in.
  // The push buttons say when they take the focus (BS_NOTIFY), which makes
  // the one that has it the default button.
  Button1 = make(L"BUTTON", kButton1Caption,
                 WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY, 0, ui::kButton1Bounds,
                 kButton1Id);
  const std::vector<std::wstring> items = FormatCaptions();
  const bool group_made = RadioGroup1.Create(
      window_, ScaledRect(ui::kRadioGroup1Bounds, text_height_), kRadioGroup1Caption, items,
      ui::kRadioGroup1Columns, kRadioGroup1FirstId, font_, text_height_);
  Edit1 = make(L"EDIT", L"", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
               ui::kEdit1Bounds, kEdit1Id);
  Button2 = make(L"BUTTON", kButton2Caption,
                 WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY, 0, ui::kButton2Bounds,
                 kButton2Id);
  Label1 = make(L"STATIC", kLabel1Caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, ui::kLabel1Bounds,
                kLabel1Id);
  // The status bar keeps the system's status-bar font; the window docks it
  // along its bottom edge at the layout's height.
  StatusBar1 = ::CreateWindowExW(
      0, STATUSCLASSNAMEW, L"",
      WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 0, 0, 0,
      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBar1Id)), instance, nullptr);
  DockStatusBar();
  return group_made && Button1 != nullptr && Edit1 != nullptr && Button2 != nullptr &&
         Label1 != nullptr && StatusBar1 != nullptr;
}

void TForm1::DockStatusBar() {
  if (StatusBar1 == nullptr) return;
  RECT client;
  ::GetClientRect(window_, &client);
  const int height = ui::ScaleToTextHeight(ui::kStatusBar1Height, text_height_);
  ::SetWindowPos(StatusBar1, nullptr, 0, client.bottom - height, client.right, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::Show(int show_command) {
  if (window_ == nullptr) return;
  RECT frame;
  ::GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(window_, show_command);
  ::UpdateWindow(window_);
  focus_ = Button1;
  ::SetFocus(Button1);
}

void TForm1::FocusArrived(HWND control) {
  // The dialog manager's rule for a window with no default button of its
  // own: a push button that takes the focus becomes the default one, drawn
  // with the heavy frame, and Enter presses it; when the focus moves on to
  // any other control of the window, no button is the default. The dialog
  // manager applies it only to the focus it moves itself, with Tab; the
  // focus this window sets (at start, on coming back to the front) and the
  // one a click gives would leave Enter pressing nothing, so the window
  // applies the rule to every arrival. The focus leaving the window (a
  // message box, the file dialog) changes nothing, so the look stays while
  // the window waits.
  default_button_ = (control == Button1 || control == Button2) ? control : nullptr;
  for (HWND button : {Button1, Button2}) {
    if (button == nullptr) continue;
    const LONG_PTR style = ::GetWindowLongPtrW(button, GWL_STYLE);
    const LONG_PTR kind = button == default_button_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((style & BS_TYPEMASK) == kind) continue;
    // The whole style goes, so the other style bits stay whichever way the
    // button reads it.
    const LONG_PTR wanted = (style & ~LONG_PTR{BS_TYPEMASK}) | kind;
    ::SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
  }
}

void TForm1::Button1Click() {
  cleaning::CleanContext context{fs_, message_box_, OpenDialog1, CDSLeitura, CDSGravacao};
  // Nothing in this program asks a clean to stop, so every clean ends in
  // its one message box, which says all the user needs.
  cleaning::Clean(context, WindowInputs(RadioGroup1, Edit1));
}

void TForm1::Button2Click() {
  if (!OpenDialog1.Execute()) return;
  ::SetWindowTextW(Edit1, win32::WideFromUtf8(OpenDialog1.FileName()).c_str());
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                         LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->window_ = window;
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  return form->application_.Guard(
      [&] { return form->HandleMessage(message, wparam, lparam); }, 0);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The outer size is fixed: the frame can be dragged, but the size
      // stays.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = POINT{outer_size_.cx, outer_size_.cy};
      limits->ptMaxTrackSize = POINT{outer_size_.cx, outer_size_.cy};
      limits->ptMaxSize = POINT{outer_size_.cx, outer_size_.cy};
      return 0;
    }
    case WM_SIZE:
      DockStatusBar();
      return 0;
    case WM_ACTIVATE:
      // The keyboard focus goes back to the control that had it, not to the
      // window itself, which takes no keys.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_, focus)) focus_ = focus;
      } else if (focus_ != nullptr && !::IsIconic(window_)) {
        ::SetFocus(focus_);
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The label and the format list stand on the window's colour.
      HDC context = reinterpret_cast<HDC>(wparam);
      ::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkMode(context, TRANSPARENT);
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case DM_GETDEFID:
      // The dialog manager asks on Enter which button is the default: the
      // push button with the focus. With none, Enter sends IDOK, which no
      // control of the window takes.
      if (default_button_ == nullptr) return 0;
      return MAKELRESULT(::GetDlgCtrlID(default_button_), DC_HASDEFID);
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const int notification = HIWORD(wparam);
      // IDOK and IDCANCEL of the dialog keys come without a control.
      if (lparam == 0) return 0;
      // Every control that sends commands but the field is a button, and
      // every one of them says when it takes the focus.
      if (notification == (id == kEdit1Id ? EN_SETFOCUS : BN_SETFOCUS)) {
        FocusArrived(reinterpret_cast<HWND>(lparam));
        return 0;
      }
      if (RadioGroup1.HandleCommand(id, notification)) return 0;
      if (notification != BN_CLICKED) return 0;
      if (id == kButton1Id) Button1Click();
      if (id == kButton2Id) Button2Click();
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace tambrel
