#pragma once

#include <windows.h>

#include "dataset/ClientDataSet.h"
#include "dataset/TextForms.h"
#include "platform/FileSystem.h"
#include "ui/TextHeightScale.h"
#include "win32/MessageBox.h"
#include "win32/TApplication.h"
#include "win32/TOpenDialog.h"
#include "win32/TRadioGroup.h"

namespace tambrel {

// The main window: a file-name field with its "Open" button, the list of the
// 22 formats and the "Limpar" button that cleans the named file. Its layout
// is the one both windows share (ui/FormLayout.h), and the format list shows
// the format catalogue's captions; its components keep the names the Qt
// window's form gives them. The window is a shell over the clean: it only
// hands the clean its inputs, its message boxes, its dialog's file name and
// its two datasets.
class TForm1 {
 public:
  // Makes the window and its controls from the layout, scaled to the text
  // height of its font on this screen, of fixed size, without a maximise
  // button, not yet shown. The font is the layout's where this system has
  // it, else a face it has, made smaller where a caption would not fit
  // (win32/FormFont.h). Cleans reach files only through `fs`; handler
  // exceptions go to `application`'s error report. Both must outlive the
  // window. Returns with Handle() null when the window could not be made.
  TForm1(win32::TApplication& application, FileSystem& fs);
  // Destroys the window, and so its controls, if it still exists.
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Centres the window on the primary screen, shows it and puts the focus
  // on "Limpar", the first control in the tab order, which so becomes the
  // default button: Enter presses the push button that has the focus, as
  // in a dialog.
  void Show(int show_command);

  // The window; closing it (WM_CLOSE) destroys it and posts the quit message
  // with exit code 0.
  HWND Handle() const { return window_; }

  // "Limpar": cleans the file named in Edit1 with the format chosen in
  // RadioGroup1 (read in that order: the format first) and shows the outcome
  // in one message box.
  void Button1Click();
  // "Open": shows the file dialog; a confirmed name replaces the whole text
  // of Edit1.
  void Button2Click();

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateControls();
  void DockStatusBar();
  // Called when `control`, a child of the window, has taken the focus:
  // moves the default button's role and look (see uMain.cpp).
  void FocusArrived(HWND control);

  win32::TApplication& application_;
  FileSystem& fs_;
  const dataset::TextForms text_forms_;
  win32::MessageBoxPort message_box_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  // The text height of the font on this screen, and the fixed outer size
  // scaled to it.
  int text_height_ = ui::kDesignedTextHeight;
  SIZE outer_size_{};
  // The control that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;
  // The push button that Enter presses: the one that last took the focus,
  // while no other control has taken it since; null when there is none.
  HWND default_button_ = nullptr;

 public:
  // The components, in the order of the layout. The controls are children
  // of the window and go with it.
  HWND Button1 = nullptr;               // "Limpar"
  dataset::TClientDataSet CDSLeitura;   // reads the backup during a clean
  dataset::TClientDataSet CDSGravacao;  // refills the file during a clean
  win32::TRadioGroup RadioGroup1;       // the format list
  win32::TOpenDialog OpenDialog1;       // the file dialog
  HWND Edit1 = nullptr;                 // the file-name field
  HWND Label1 = nullptr;                // "File Name:"
  HWND Button2 = nullptr;               // "Open"
  HWND StatusBar1 = nullptr;            // stays empty
};

}  // namespace tambrel
