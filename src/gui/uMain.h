#pragma once

#include <QMainWindow>
#include <memory>

#include "dataset/ClientDataSet.h"
#include "dataset/TextForms.h"
#include "gui/MessageBox.h"
#include "gui/TOpenDialog.h"
#include "platform/FileSystem.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace Ui {
class TForm1;
}

namespace tambrel {

namespace gui {
class TRadioGroup;
}

// The main window: a file-name field with its "Open" button, the list of the
// 22 formats and the "Limpar" button that cleans the named file. Its widgets
// and their properties live in uMain.ui; where they stand is the layout both
// windows share (ui/FormLayout.h), and the format list shows the format
// catalogue's captions. Its components keep the names the form gives them.
// The window is a shell over the clean: it only hands the clean its inputs,
// its message boxes, its dialog's file name and its two datasets.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window from its form and the shared layout, scaled to the
  // text height of its font on this screen, in the first of the form's fonts
  // (gui::FormFontCandidates) with which every caption fits its control,
  // with the first format chosen,
  // of fixed size and without a maximise button; it is centred on the
  // primary screen when first shown. Cleans reach files only
  // through `fs`, which must outlive the window.
  explicit TForm1(FileSystem& fs, QWidget* parent = nullptr);
  ~TForm1() override;

 protected:
  // Centres the window on the primary screen when it is first shown, once its
  // frame is known.
  void showEvent(QShowEvent* event) override;

 private:
  // Declared ahead of the components, which are made from them.
  std::unique_ptr<Ui::TForm1> ui_;
  FileSystem& fs_;
  const dataset::TextForms text_forms_;
  gui::MessageBoxPort message_box_;
  bool shown_before_ = false;

 public:
  // The components, in the order of the layout. The widgets belong to the
  // window.
  QPushButton* const Button1;           // "Limpar"
  dataset::TClientDataSet CDSLeitura;   // reads the backup during a clean
  dataset::TClientDataSet CDSGravacao;  // refills the file during a clean
  gui::TRadioGroup* const RadioGroup1;  // the format list
  gui::TOpenDialog OpenDialog1;         // the file dialog
  QLineEdit* const Edit1;               // the file-name field
  QLabel* const Label1;                 // "File Name:"
  QPushButton* const Button2;           // "Open"
  QStatusBar* const StatusBar1;         // stays empty

  // "Limpar": cleans the file named in Edit1 with the format chosen in
  // RadioGroup1 (read in that order: the format first) and shows the outcome
  // in one message box. A clean that a stop request ends shows none and has
  // put the file back; the application then ends (gui::EndOnStopRequest).
  void Button1Click();
  // "Open": shows the file dialog; a confirmed name replaces the whole text
  // of Edit1.
  void Button2Click();
};

}  // namespace tambrel
