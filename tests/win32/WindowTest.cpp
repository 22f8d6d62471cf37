// Drives the built Tambrel.exe as a user would: its window, its controls,
// the keys that move the focus, its message boxes and a whole clean.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaptionProbeClient.h"
#include "ProgramWindow.h"
#include "cleaning/CleanOperation.h"
#include "cleaning/FormatCatalogue.h"
#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "ui/FormLayout.h"
#include "ui/TextHeightScale.h"

namespace tambrel::testing {
namespace {

constexpr wchar_t kFormFont[] = L"MS Sans Serif";

int ScreenPixelsPerInch() {
  HDC screen = ::GetDC(nullptr);
  const int pixels_per_inch = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return pixels_per_inch;
}

// The form's size on this screen: 8 points, 11 pixels at 96 pixels per inch.
int FormFontPixels() { return ::MulDiv(11, ScreenPixelsPerInch(), 96); }

// What the system makes of `face` at the form's size on this screen: the
// face it really uses and the height of its text.
struct MadeFont {
  std::wstring face;
  int text_height = 0;
};

MadeFont MakeAtFormSize(const std::wstring& face) {
  HDC screen = ::GetDC(nullptr);
  HFONT font = ::CreateFontW(-FormFontPixels(), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
  HGDIOBJ previous = ::SelectObject(screen, font);
  wchar_t made_face[LF_FACESIZE] = {};
  ::GetTextFaceW(screen, LF_FACESIZE, made_face);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen, &metrics);
  ::SelectObject(screen, previous);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, screen);
  return MadeFont{made_face, metrics.tmHeight};
}

// How the run set up the fonts: "missing" when the prefix has no copy of
// the form's font; empty when the run does not say.
std::string FontsOfThisRun() {
  const char* fonts = std::getenv("TAMBREL_WINDOW_FONTS");
  return fonts != nullptr ? fonts : "";
}

// The face of the running program's controls, as the caption probe reads
// it there (set by the fixture, the same for every start of the program in
// one run).
std::wstring& ProgramFace() {
  static std::wstring face;
  return face;
}

// The height of the form's text on this screen: the text height of the
// program's face at the form's size. The layout is scaled by it against 13.
int FormTextHeight() { return MakeAtFormSize(ProgramFace()).text_height; }

int Scaled(int length) { return ui::ScaleToTextHeight(length, FormTextHeight()); }

// Where the shared layout puts a control on this screen. The layout's
// numbers themselves are checked where the layout is (tests/ui).
RECT ScaledBounds(const ui::Rect& bounds) {
  const ui::Rect scaled = ui::ScaleToTextHeight(bounds, FormTextHeight());
  return RECT{scaled.left, scaled.top, scaled.right(), scaled.bottom()};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ")";
}

LONG_PTR ButtonKind(const Control& control) { return control.style & BS_TYPEMASK; }

// What a message box shows: its caption and the texts of its static
// controls (the icon has none).
struct ShownBox {
  std::wstring caption;
  std::wstring text;
};

// `text` without the line breaks the program adds to a box's text (a
// carriage return and a line feed; its texts' own breaks are bare line
// feeds).
std::wstring WithoutAddedBreaks(std::wstring text) {
  for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at)) {
    text.erase(at, 2);
  }
  return text;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

ShownBox ReadBox(HWND box) {
  ShownBox shown{TextOf(box), L""};
  for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != L"Static") continue;
    const std::wstring text = TextOf(child);
    if (!text.empty()) shown.text += text;
  }
  return shown;
}

BOOL CALLBACK CollectEdits(HWND window, LPARAM edits_address) {
  if (ClassOf(window) == L"Edit" && ::IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(edits_address)->push_back(window);
  }
  return TRUE;
}

// The visible text boxes of a dialog, at any depth: the file dialog's name
// box among them.
std::vector<HWND> EditsOf(HWND dialog) {
  std::vector<HWND> edits;
  ::EnumChildWindows(dialog, &CollectEdits, reinterpret_cast<LPARAM>(&edits));
  return edits;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring error;
    ASSERT_TRUE(program_.Start(&error)) << std::string(error.begin(), error.end());
    for (const Control& child : program_.Children()) {
      if (child.window_class == L"Button" && ButtonKind(child) == BS_AUTORADIOBUTTON) {
        radios_.push_back(child);
      } else if (child.window_class == L"Button" && child.text == L"Limpar") {
        limpar_ = child;
      } else if (child.window_class == L"Button" && child.text == L"Open") {
        open_ = child;
      } else if (child.window_class == L"Button" && ButtonKind(child) == BS_GROUPBOX) {
        group_ = child;
      } else if (child.window_class == L"Edit") {
        field_ = child;
      } else if (child.window_class == L"Static") {
        label_ = child;
      } else if (child.window_class == STATUSCLASSNAMEW) {
        status_ = child;
      }
    }
    ASSERT_NE(limpar_.handle, nullptr);
    ASSERT_NE(open_.handle, nullptr);
    ASSERT_NE(group_.handle, nullptr);
    ASSERT_NE(field_.handle, nullptr);
    ASSERT_NE(label_.handle, nullptr);
    ASSERT_NE(status_.handle, nullptr);
    ASSERT_EQ(radios_.size(), 22u);
    ASSERT_TRUE(MeasureCaptions(program_.Window(), &measures_, &error)) << Utf8(error);
    ProgramFace() = MeasureOf(label_).face;
  }

  // The caption probe's measure of `control`; an empty one when it has
  // none.
  CaptionMeasure MeasureOf(const Control& control) const {
    for (const CaptionMeasure& measure : measures_) {
      if (measure.control == reinterpret_cast<unsigned long long>(control.handle)) return measure;
    }
    ADD_FAILURE() << "no measure of " << Utf8(control.text);
    return CaptionMeasure{};
  }

  void TearDown() override {
    if (program_.Window() == nullptr || closed_) return;
    DWORD exit_code = 0;
    EXPECT_TRUE(program_.Close(&exit_code));
    EXPECT_EQ(exit_code, 0u);
  }

  // Presses "Limpar" as a click would and returns the one box it shows,
  // dismissed with OK; a second box fails the test.
  ShownBox PressLimpar() {
    ::PostMessageW(limpar_.handle, BM_CLICK, 0, 0);
    HWND box = program_.WaitForMessageBox();
    if (box == nullptr) {
      ADD_FAILURE() << "no message box after \"Limpar\"";
      return {};
    }
    const ShownBox shown = ReadBox(box);
    // The box stands over the window and holds it disabled.
    EXPECT_EQ(::GetWindow(box, GW_OWNER), program_.Window());
    EXPECT_FALSE(::IsWindowEnabled(program_.Window()));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(program_.WaitUntilGone(box));
    EXPECT_TRUE(program_.MessageBoxes().empty()) << "a second box followed";
    EXPECT_TRUE(::IsWindowEnabled(program_.Window()));
    return shown;
  }

  bool Chosen(size_t index) const {
    return ::SendMessageW(radios_[index].handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  // Presses `key` on `control`, which has the focus: the key's messages go
  // through the program's message loop, as typed keys do.
  static void PressKey(HWND control, WPARAM key) {
    // A key-up has its two top flags set: the key was down and is released.
    ::PostMessageW(control, WM_KEYDOWN, key, 1);
    ::PostMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  }

  // Moves the focus on from `from` with Tab; returns where it went.
  HWND TabFrom(HWND from) {
    PressKey(from, VK_TAB);
    return program_.WaitForFocusAway(from);
  }

  // Which of the two push buttons look like, and act as, the default one.
  bool LooksDefault(const Control& button) const {
    return (::GetWindowLongPtrW(button.handle, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  }

  // Confirms `path` in the file dialog shown by "Open".
  void OpenAndConfirm(const std::wstring& path) {
    ::PostMessageW(open_.handle, BM_CLICK, 0, 0);
    HWND dialog = program_.WaitForMessageBox();
    ASSERT_NE(dialog, nullptr) << "no file dialog after \"Open\"";
    const std::vector<HWND> edits = EditsOf(dialog);
    ASSERT_FALSE(edits.empty());
    ::SendMessageW(edits.front(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(program_.WaitUntilGone(dialog));
  }

  ProgramWindow program_;
  bool closed_ = false;
  Control limpar_, open_, group_, field_, label_, status_;
  std::vector<Control> radios_;
  // Every child of the window as measured in the program, at start.
  std::vector<CaptionMeasure> measures_;
};

TEST(FormFont, MsSansSerifIsInstalled) {
  // The prefix has the form's font in its set for 96 pixels per inch only,
  // and the runs without it are there to show the window without it.
  if (FontsOfThisRun() == "missing") GTEST_SKIP() << "this run has no copy of the font";
  if (ScreenPixelsPerInch() != 96) GTEST_SKIP() << "the copied set is for 96 pixels per inch";
  HDC screen = ::GetDC(nullptr);
  HFONT font = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, kFormFont);
  HGDIOBJ previous = ::SelectObject(screen, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(screen, LF_FACESIZE, face);
  ::SelectObject(screen, previous);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(std::wstring(face), kFormFont);
  const int text_height = MakeAtFormSize(kFormFont).text_height;
  ::testing::Test::RecordProperty("form_text_height", text_height);
  std::printf("form font: text height %d at %d pixels per inch\n", text_height,
              ScreenPixelsPerInch());
}

TEST_F(WindowTest, TheFontIsTheLayoutsWhereTheSystemHasItAndElseAFaceItHas) {
  const CaptionMeasure label = MeasureOf(label_);
  std::printf("window font: %s, %d pixels (form size %d), text height %d, at %d pixels/inch\n",
              Utf8(label.face).c_str(), -label.font_height, FormFontPixels(), label.text_height,
              ScreenPixelsPerInch());
  // The program names a face the system has, not one it stands in for
  // with another, and every control with a caption shows it.
  EXPECT_EQ(std::wstring(label.requested_face), std::wstring(label.face));
  for (const Control* control : {&limpar_, &open_, &group_, &field_}) {
    const CaptionMeasure measure = MeasureOf(*control);
    EXPECT_EQ(std::wstring(measure.face), std::wstring(label.face)) << Utf8(control->text);
    EXPECT_EQ(measure.font_height, label.font_height) << Utf8(control->text);
  }
  for (const Control& radio : radios_) {
    EXPECT_EQ(std::wstring(MeasureOf(radio).face), std::wstring(label.face)) << Utf8(radio.text);
  }
  // Where the system has the layout's face, at 96 pixels per inch, it is
  // the font, at its full 11 pixels: every caption fits in it there.
  if (MakeAtFormSize(kFormFont).face == kFormFont && ScreenPixelsPerInch() == 96) {
    EXPECT_EQ(std::wstring(label.face), kFormFont);
    EXPECT_EQ(label.font_height, -11);
  }
  if (FontsOfThisRun() == "missing") {
    EXPECT_NE(std::wstring(label.face), kFormFont);
  }
}

TEST_F(WindowTest, EveryCaptionFitsItsControl) {
  struct Caption {
    const Control* control;
    // What the control keeps beside the text, when it does not say it
    // itself.
    int beside_text;
  };
  std::vector<Caption> captions{{&label_, 0}, {&limpar_, 0}, {&open_, 0}};
  // The group's caption is set into the top of its frame, with a stretch of
  // frame on either side.
  captions.push_back({&group_, MeasureOf(group_).text_height});
  for (const Control& radio : radios_) captions.push_back({&radio, 0});
  ASSERT_EQ(captions.size(), 26u);

  int least_room = 1 << 30;
  std::string tightest;
  for (const Caption& caption : captions) {
    const CaptionMeasure measure = MeasureOf(*caption.control);
    ASSERT_EQ(std::wstring(measure.text), caption.control->text);
    // The buttons say how wide they must be to show their caption whole,
    // check mark or frame included; the label and the group do not.
    const bool is_button = caption.control != &label_ && caption.control != &group_;
    if (is_button) {
      EXPECT_GT(measure.ideal_width, measure.text_width) << Utf8(caption.control->text);
    }
    const int needed = is_button ? measure.ideal_width : measure.text_width + caption.beside_text;
    EXPECT_LE(needed, measure.client_width)
        << Utf8(caption.control->text) << ": text " << measure.text_width << " wide, needs "
        << needed << ", the control has " << measure.client_width;
    if (caption.control != &group_) {
      EXPECT_LE(measure.text_height, measure.client_height) << Utf8(caption.control->text);
    }
    std::printf("caption %-24s text %3d needs %3d of %3d\n", Utf8(caption.control->text).c_str(),
                measure.text_width, needed, measure.client_width);
    if (measure.client_width - needed < least_room) {
      least_room = measure.client_width - needed;
      tightest = Utf8(caption.control->text);
    }
  }
  std::printf("tightest caption: %s, %d pixels to spare\n", tightest.c_str(), least_room);
}


TEST_F(WindowTest, StartsCentredWithItsTitleAtItsFixedSize) {
  HWND window = program_.Window();
  EXPECT_EQ(TextOf(window), L"Tambrel");
  RECT outer;
  ::GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, Scaled(ui::kFormOuterSize.width)) << Describe(outer);
  EXPECT_EQ(outer.bottom - outer.top, Scaled(ui::kFormOuterSize.height)) << Describe(outer);
  EXPECT_EQ(outer.left, (::GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (::GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);

  // The client area is what the frame leaves of the outer size.
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  RECT client;
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.right, (outer.right - outer.left) - (frame.right - frame.left));
  EXPECT_EQ(client.bottom, (outer.bottom - outer.top) - (frame.bottom - frame.top));
  std::printf("outer %ldx%ld, client %ldx%ld\n", outer.right - outer.left,
              outer.bottom - outer.top, client.right, client.bottom);

  // A sizing frame and a minimise button, but no maximise button.
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
}

TEST_F(WindowTest, TheSizeCannotBeChangedButTheWindowCanBeMinimised) {
  HWND window = program_.Window();
  RECT before;
  ::GetWindowRect(window, &before);
  for (const SIZE wanted : {SIZE{600, 500}, SIZE{200, 150}}) {
    ::SetWindowPos(window, nullptr, 0, 0, wanted.cx, wanted.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT after;
    ::GetWindowRect(window, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << wanted.cx;
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << wanted.cy;
  }
  ::SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsIconic(window));
  ::SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(::IsIconic(window));
}

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
  struct Expected {
    const Control* control;
    const wchar_t* text;
    RECT bounds;
  };
  const Expected expected[] = {
      {&label_, L"File Name:", ScaledBounds(ui::kLabel1Bounds)},
      {&limpar_, L"Limpar", ScaledBounds(ui::kButton1Bounds)},
      {&group_, L"Formato", ScaledBounds(ui::kRadioGroup1Bounds)},
      {&field_, L"", ScaledBounds(ui::kEdit1Bounds)},
      {&open_, L"Open", ScaledBounds(ui::kButton2Bounds)},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(e.control->text, e.text);
    EXPECT_TRUE(SameRect(e.control->bounds, e.bounds))
        << std::string(e.text, e.text + wcslen(e.text)) << ": " << Describe(e.control->bounds)
        << " instead of " << Describe(e.bounds);
  }

  // The status bar runs along the bottom edge, empty, with a size grip.
  RECT client;
  ::GetClientRect(program_.Window(), &client);
  const RECT bar{0, client.bottom - Scaled(ui::kStatusBar1Height), client.right, client.bottom};
  EXPECT_TRUE(SameRect(status_.bounds, bar)) << Describe(status_.bounds);
  EXPECT_EQ(status_.text, L"");
  EXPECT_TRUE(status_.style & SBARS_SIZEGRIP);

  // The 22 formats in catalogue order, 0 to 10 down the left column and 11
  // to 21 down the right one, inside the group's frame.
  const auto formats = cleaning::AllFormats();
  for (size_t i = 0; i < radios_.size(); ++i) {
    const Control& radio = radios_[i];
    EXPECT_EQ(radio.text, Wide(std::string(formats[i].caption))) << i;
    EXPECT_GE(radio.bounds.left, group_.bounds.left) << i;
    EXPECT_LE(radio.bounds.right, group_.bounds.right) << i;
    EXPECT_GT(radio.bounds.top, group_.bounds.top) << i;
    EXPECT_LE(radio.bounds.bottom, group_.bounds.bottom) << i;
    const size_t first_of_column = i < 11 ? 0 : 11;
    EXPECT_EQ(radio.bounds.left, radios_[first_of_column].bounds.left) << i;
    if (i != first_of_column) {
      EXPECT_GE(radio.bounds.top, radios_[i - 1].bounds.bottom) << i;
    }
  }
  EXPECT_GT(radios_[11].bounds.left, radios_[10].bounds.right - Scaled(4));
  EXPECT_EQ(radios_[11].bounds.top, radios_[0].bounds.top);
}

TEST_F(WindowTest, StartsWithTheFirstFormatChosenAndTheFocusOnLimpar) {
  for (size_t i = 0; i < radios_.size(); ++i) EXPECT_EQ(Chosen(i), i == 0) << i;
  EXPECT_EQ(program_.Focus(), limpar_.handle);
  // The focused push button is the default one; the other is not.
  EXPECT_TRUE(LooksDefault(limpar_));
  EXPECT_FALSE(LooksDefault(open_));
}

TEST_F(WindowTest, TheDefaultButtonIsThePushButtonWithTheFocusAndNoneElsewhere) {
  struct Step {
    HWND focus;
    bool limpar_default;
    bool open_default;
  };
  // One round of Tab: Limpar, the list, the field, Open, Limpar again.
  const Step steps[] = {{radios_[0].handle, false, false},
                        {field_.handle, false, false},
                        {open_.handle, false, true},
                        {limpar_.handle, true, false}};
  HWND focus = limpar_.handle;
  ASSERT_EQ(program_.Focus(), focus);
  for (size_t i = 0; i < std::size(steps); ++i) {
    focus = TabFrom(focus);
    ASSERT_EQ(focus, steps[i].focus) << i;
    EXPECT_EQ(LooksDefault(limpar_), steps[i].limpar_default) << i;
    EXPECT_EQ(LooksDefault(open_), steps[i].open_default) << i;
  }
}

TEST_F(WindowTest, EnterOnTheFocusedLimparCleansAndTheFocusComesBack) {
  ASSERT_EQ(program_.Focus(), limpar_.handle);
  PressKey(limpar_.handle, VK_RETURN);
  HWND box = program_.WaitForMessageBox();
  ASSERT_NE(box, nullptr) << "no message box after Enter on \"Limpar\"";
  // The clean ran: with the field empty it finds no file.
  EXPECT_EQ(ReadBox(box).text, Wide(cleaning::NotFoundMessage("")));
  // While the box waits, Limpar keeps its default look.
  EXPECT_TRUE(LooksDefault(limpar_));
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(program_.WaitUntilGone(box));
  EXPECT_TRUE(program_.MessageBoxes().empty()) << "a second box followed";
  EXPECT_TRUE(program_.WaitForFocusOn(limpar_.handle));
  EXPECT_TRUE(LooksDefault(limpar_));
  EXPECT_FALSE(LooksDefault(open_));

  // Enter again: the same button, pressed once more.
  PressKey(limpar_.handle, VK_RETURN);
  box = program_.WaitForMessageBox();
  ASSERT_NE(box, nullptr) << "no message box after a second Enter on \"Limpar\"";
  EXPECT_EQ(ReadBox(box).text, Wide(cleaning::NotFoundMessage("")));
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(program_.WaitUntilGone(box));
}

TEST_F(WindowTest, EnterOnTheFocusedOpenShowsTheFileDialog) {
  ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed by hand"));
  HWND focus = limpar_.handle;
  for (int i = 0; i < 3; ++i) focus = TabFrom(focus);
  ASSERT_EQ(focus, open_.handle);
  PressKey(open_.handle, VK_RETURN);
  HWND dialog = program_.WaitForMessageBox();
  ASSERT_NE(dialog, nullptr) << "no file dialog after Enter on \"Open\"";
  // The file dialog, not a message box: it has a name box.
  EXPECT_FALSE(EditsOf(dialog).empty()) << "a box instead of the file dialog: "
                                        << Utf8(ReadBox(dialog).text);
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(program_.WaitUntilGone(dialog));
  EXPECT_TRUE(program_.MessageBoxes().empty());
  EXPECT_EQ(TextOf(field_.handle), L"typed by hand");
  EXPECT_TRUE(program_.WaitForFocusOn(open_.handle));
  EXPECT_TRUE(LooksDefault(open_));
  EXPECT_FALSE(LooksDefault(limpar_));
}

TEST_F(WindowTest, EnterPressesTheButtonAClickLeftTheFocusOn) {
  // A click takes the focus to the button without Tab, so without the
  // dialog keys.
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      ::PostMessageW(open_.handle, BM_CLICK, 0, 0);
    } else {
      PressKey(open_.handle, VK_RETURN);
    }
    HWND dialog = program_.WaitForMessageBox();
    ASSERT_NE(dialog, nullptr) << "no file dialog in round " << round;
    EXPECT_FALSE(EditsOf(dialog).empty()) << "a box instead of the file dialog: "
                                          << Utf8(ReadBox(dialog).text);
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(program_.WaitUntilGone(dialog));
    ASSERT_TRUE(program_.WaitForFocusOn(open_.handle)) << round;
    EXPECT_TRUE(LooksDefault(open_)) << round;
    EXPECT_FALSE(LooksDefault(limpar_)) << round;
  }
}

TEST_F(WindowTest, EnterInTheListOrTheFieldPressesNoButton) {
  ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed by hand"));
  HWND focus = TabFrom(limpar_.handle);
  ASSERT_EQ(focus, radios_[0].handle);
  // Enter, then Tab: the Tab is taken after the Enter, so once the focus
  // has moved on, the Enter has been dealt with, and a box or dialog it
  // opened would have taken the focus instead.
  for (HWND next : {field_.handle, open_.handle}) {
    PressKey(focus, VK_RETURN);
    PressKey(focus, VK_TAB);
    const HWND now = program_.WaitForFocusAway(focus);
    EXPECT_TRUE(program_.MessageBoxes().empty()) << Utf8(ClassOf(focus));
    ASSERT_EQ(now, next) << Utf8(ClassOf(focus));
    focus = now;
  }
  EXPECT_EQ(TextOf(field_.handle), L"typed by hand");
  for (size_t i = 0; i < radios_.size(); ++i) EXPECT_EQ(Chosen(i), i == 0) << i;
}

TEST_F(WindowTest, TabRunsLimparFormatListFieldOpenAndArrowsMoveTheChoice) {
  const HWND order[] = {limpar_.handle, radios_[0].handle, field_.handle, open_.handle,
                        limpar_.handle};
  for (size_t step = 0; step + 1 < std::size(order); ++step) {
    ASSERT_EQ(program_.Focus(), order[step]) << step;
    ::PostMessageW(order[step], WM_KEYDOWN, VK_TAB, 0);
    ::PostMessageW(order[step], WM_KEYUP, VK_TAB, 0);
    EXPECT_EQ(program_.WaitForFocusAway(order[step]), order[step + 1]) << step;
  }

  // Into the list again, then down one: the choice follows the focus, and
  // Tab now enters the list at the new choice.
  ::PostMessageW(limpar_.handle, WM_KEYDOWN, VK_TAB, 0);
  ASSERT_EQ(program_.WaitForFocusAway(limpar_.handle), radios_[0].handle);
  ::PostMessageW(radios_[0].handle, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(program_.WaitForFocusAway(radios_[0].handle), radios_[1].handle);
  for (size_t i = 0; i < radios_.size(); ++i) EXPECT_EQ(Chosen(i), i == 1) << i;
}

// `length` letters and digits: no blank and no folder separator.
std::wstring UnbrokenRun(size_t length) {
  std::wstring run;
  for (size_t i = 0; i < length; ++i) {
    run += static_cast<wchar_t>(i % 10 == 9 ? L'0' + i / 10 % 10 : L'a' + i % 26);
  }
  return run;
}

TEST_F(WindowTest, ALongNameWithoutBlanksBreaksAndTheBoxStaysInsideTheWorkArea) {
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // Names the clean reports as not found, in full: the longest name a
  // folder holds (255 characters, none a blank or a separator), and a path
  // of 300 characters whose first folder's name runs far past the box's
  // width. A longer name without a separator is refused before any name is
  // shown.
  const std::wstring names[] = {UnbrokenRun(255),
                                L"Z:\\" + UnbrokenRun(240) + L"\\" + UnbrokenRun(56)};
  ASSERT_EQ(names[1].size(), 300u);
  for (const std::wstring& name : names) {
    ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ::PostMessageW(limpar_.handle, BM_CLICK, 0, 0);
    HWND box = program_.WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no message box after \"Limpar\"";
    // The box is laid out before it shows.
    RECT frame{};
    ::GetWindowRect(box, &frame);
    std::printf("box for %zu characters: %s in the work area %s\n", name.size(),
                Describe(frame).c_str(), Describe(work).c_str());
    EXPECT_TRUE(Inside(frame, work)) << Describe(frame) << " outside " << Describe(work);
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      RECT bounds{};
      ::GetWindowRect(child, &bounds);
      EXPECT_TRUE(Inside(bounds, frame)) << Utf8(ClassOf(child)) << " " << Describe(bounds);
    }
    const ShownBox shown = ReadBox(box);
    EXPECT_NE(shown.text.find(L"\r\n"), std::wstring::npos) << "not broken: " << Utf8(shown.text);
    EXPECT_EQ(WithoutAddedBreaks(shown.text), Wide(cleaning::NotFoundMessage(Utf8(name))));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(program_.WaitUntilGone(box));
  }
}

TEST_F(WindowTest, LimparWithAnEmptyNameSaysTheFileIsNotFound) {
  const ShownBox shown = PressLimpar();
  EXPECT_EQ(shown.text, Wide(cleaning::NotFoundMessage("")));
  EXPECT_EQ(shown.text, L"Arquivo \"\" n\u00e3o encontrado!");
  EXPECT_EQ(shown.caption, L"");
}

// A Skybox file as a project accumulates it: three rows inserted, one of
// them edited since (its old version superseded) and one deleted.
std::string WriteUsedSkyboxFile(FileSystem& fs, const std::string& template_path,
                                const std::string& name) {
  packet::Packet packet;
  EXPECT_TRUE(packet::LoadPacketFile(fs, template_path, &packet).ok());
  const size_t width = packet.fields.size();
  auto row = [&](uint8_t state, const char* sky_name) {
    packet::StoredRecord record;
    record.state = state;
    record.values.assign(width, packet::Value{});
    record.values[0] = std::string(sky_name);
    return record;
  };
  packet.records = {row(4 | 1, "C\u00e9u antigo"), row(4 | 8, "C\u00e9u novo"),
                    row(4, "Noite"), row(4 | 2, "Apagado")};
  packet::SetChangeLog(packet, {1, 0, 4, 2, 1, 8, 3, 0, 4, 4, 0, 4, 4, 0, 2});
  EXPECT_TRUE(packet::SavePacketFile(fs, name, packet).ok());
  std::string bytes;
  EXPECT_TRUE(fs.ReadFile(name, &bytes).ok());
  return bytes;
}

TEST_F(WindowTest, CleansTheNamedFileAndKeepsItsBackup) {
  SystemFileSystem fs;
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  // A folder and a file name beyond any code page's reach.
  const std::wstring folder = std::wstring(temp) + L"Tambrel janela \u00c7\u0416 " +
                              std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) ||
              ::GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring wide_name = folder + L"\\c\u00e9u \u263c.kxd";
  std::string name;
  name.resize(static_cast<size_t>(::WideCharToMultiByte(
      CP_UTF8, 0, wide_name.c_str(), -1, nullptr, 0, nullptr, nullptr)));
  ::WideCharToMultiByte(CP_UTF8, 0, wide_name.c_str(), -1, name.data(),
                        static_cast<int>(name.size()), nullptr, nullptr);
  name.pop_back();
  const std::string backup = name + ".bkp";
  ::DeleteFileW(wide_name.c_str());
  ::DeleteFileW((wide_name + L".bkp").c_str());

  constexpr int kSkybox = 5;
  ASSERT_EQ(cleaning::AllFormats()[kSkybox].template_file, "Skybox.kxd");
  std::string template_path;
  ASSERT_TRUE(cleaning::TemplatePath(fs, kSkybox, &template_path).ok());
  const std::string old_bytes = WriteUsedSkyboxFile(fs, template_path, name);
  ASSERT_FALSE(old_bytes.empty());

  ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide_name.c_str()));
  ::SendMessageW(radios_[kSkybox].handle, BM_CLICK, 0, 0);
  ASSERT_TRUE(Chosen(kSkybox));
  const ShownBox shown = PressLimpar();
  EXPECT_EQ(shown.text, L"Limpeza concluida!");
  EXPECT_EQ(shown.caption, L"");

  std::string backup_bytes;
  ASSERT_TRUE(fs.ReadFile(backup, &backup_bytes).ok());
  EXPECT_EQ(backup_bytes, old_bytes);
  packet::Packet cleaned;
  ASSERT_TRUE(packet::LoadPacketFile(fs, name, &cleaned).ok());
  // Only the rows the project sees are left, in their order, each inserted
  // once: no superseded or deleted version.
  ASSERT_EQ(cleaned.records.size(), 2u);
  EXPECT_EQ(cleaned.records[0].values[0], packet::Value(std::string("C\u00e9u novo")));
  EXPECT_EQ(cleaned.records[1].values[0], packet::Value(std::string("Noite")));
  for (const packet::StoredRecord& record : cleaned.records) EXPECT_EQ(record.state, 4);

  ::DeleteFileW(wide_name.c_str());
  ::DeleteFileW((wide_name + L".bkp").c_str());
  ::RemoveDirectoryW(folder.c_str());
}

TEST_F(WindowTest, OpenStartsEmptyAndCancelChangesNothing) {
  ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed by hand"));
  ::PostMessageW(open_.handle, BM_CLICK, 0, 0);
  HWND dialog = program_.WaitForMessageBox();
  ASSERT_NE(dialog, nullptr) << "no file dialog after \"Open\"";
  // The dialog starts from its own file name, still empty, not from the
  // typed one.
  const std::vector<HWND> edits = EditsOf(dialog);
  ASSERT_FALSE(edits.empty());
  for (HWND edit : edits) EXPECT_EQ(TextOf(edit), L"");
  ::SendMessageW(edits.front(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"not taken"));
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(program_.WaitUntilGone(dialog));
  EXPECT_EQ(TextOf(field_.handle), L"typed by hand");
  // The program still has the folder it started in, this test's own.
  EXPECT_EQ(program_.CurrentFolder(), OwnCurrentFolder());
}

TEST_F(WindowTest, OpenTakesTheNameOfAFileThatDoesNotExist) {
  ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed by hand"));
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring missing = std::wstring(temp) + L"n\u00e3o existe " +
                               std::to_wstring(::GetCurrentProcessId()) + L".kxd";
  ::PostMessageW(open_.handle, BM_CLICK, 0, 0);
  HWND dialog = program_.WaitForMessageBox();
  ASSERT_NE(dialog, nullptr) << "no file dialog after \"Open\"";
  const std::vector<HWND> edits = EditsOf(dialog);
  ASSERT_FALSE(edits.empty());
  ::SendMessageW(edits.front(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(missing.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(program_.WaitUntilGone(dialog));
  // The whole field is replaced by the full path.
  EXPECT_EQ(TextOf(field_.handle), missing);
  EXPECT_TRUE(program_.MessageBoxes().empty());
}

TEST_F(WindowTest, AConfirmedOpenMakesTheFilesFolderCurrentForRelativeNames) {
  SystemFileSystem fs;
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"Tambrel pasta \u00c7 " +
                              std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) ||
              ::GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring relative = L"relativo.kxd";
  const std::wstring file = folder + L"\\" + relative;
  ::DeleteFileW(file.c_str());
  ::DeleteFileW((file + L".bkp").c_str());
  constexpr int kSkybox = 5;
  std::string template_path;
  ASSERT_TRUE(cleaning::TemplatePath(fs, kSkybox, &template_path).ok());
  const std::string old_bytes = WriteUsedSkyboxFile(fs, template_path, Utf8(file));
  ASSERT_FALSE(old_bytes.empty());

  // The program starts in this test's folder, which is not the file's.
  const std::wstring started_in = OwnCurrentFolder();
  ASSERT_EQ(program_.CurrentFolder(), started_in);
  ASSERT_NE(started_in, folder);
  ASSERT_EQ(::GetFileAttributesW(relative.c_str()), INVALID_FILE_ATTRIBUTES)
      << "a file of the same name stands in this test's folder";

  OpenAndConfirm(file);
  EXPECT_EQ(TextOf(field_.handle), file);
  EXPECT_EQ(program_.CurrentFolder(), folder);

  // The bare name now finds the file there, and the clean works on it.
  ::SendMessageW(field_.handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(relative.c_str()));
  ::SendMessageW(radios_[kSkybox].handle, BM_CLICK, 0, 0);
  ASSERT_TRUE(Chosen(kSkybox));
  EXPECT_EQ(PressLimpar().text, L"Limpeza concluida!");
  std::string backup_bytes;
  EXPECT_TRUE(fs.ReadFile(Utf8(file + L".bkp"), &backup_bytes).ok());
  EXPECT_EQ(backup_bytes, old_bytes);
  packet::Packet cleaned;
  EXPECT_TRUE(packet::LoadPacketFile(fs, Utf8(file), &cleaned).ok());
  EXPECT_EQ(cleaned.records.size(), 2u);
  EXPECT_EQ(::GetFileAttributesW((relative + L".bkp").c_str()), INVALID_FILE_ATTRIBUTES);

  // A cancelled Open leaves the folder where the confirmed one put it, and
  // the field as it was.
  ::PostMessageW(open_.handle, BM_CLICK, 0, 0);
  HWND dialog = program_.WaitForMessageBox();
  ASSERT_NE(dialog, nullptr) << "no file dialog after \"Open\"";
  const std::vector<HWND> edits = EditsOf(dialog);
  ASSERT_FALSE(edits.empty());
  const std::wstring elsewhere = started_in + L"\\not taken.kxd";
  ::SendMessageW(edits.front(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(elsewhere.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(program_.WaitUntilGone(dialog));
  EXPECT_EQ(program_.CurrentFolder(), folder);
  EXPECT_EQ(TextOf(field_.handle), relative);

  ::DeleteFileW(file.c_str());
  ::DeleteFileW((file + L".bkp").c_str());
  ::RemoveDirectoryW(folder.c_str());
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  DWORD exit_code = 99;
  ASSERT_TRUE(program_.Close(&exit_code));
  closed_ = true;
  EXPECT_EQ(exit_code, 0u);
}

}  // namespace
}  // namespace tambrel::testing
