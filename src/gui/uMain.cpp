#include "gui/uMain.h"

#include <cstdio>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStringList>
#include <string>
#include <vector>

#include "cleaning/CleanOperation.h"
#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "gui/CaptionFit.h"
#include "gui/EnterPressesButton.h"
#include "gui/FormFonts.h"
#include "gui/FormScaling.h"
#include "gui/TApplication.h"
#include "gui/TRadioGroup.h"
#include "ui/FormLayout.h"
#include "ui/TextHeightScale.h"
#include "ui_uMain.h"

namespace tambrel {
namespace {

// The clean's inputs, read from the window when the clean asks for them.
class WindowInputs final : public cleaning::CleanInputs {
 public:
  WindowInputs(const gui::TRadioGroup& format_list, const QLineEdit& file_name_field)
      : format_list_(format_list), file_name_field_(file_name_field) {}

  int FormatIndex() const override { return format_list_.ItemIndex(); }
  std::string FileNameText() const override { return file_name_field_.text().toStdString(); }

 private:
  const gui::TRadioGroup& format_list_;
  const QLineEdit& file_name_field_;
};

// The generated form, set up on `form` before any component is taken from
// it. The form's font family must be known before the form asks for it.
std::unique_ptr<Ui::TForm1> SetUpForm(QMainWindow* form) {
  gui::LoadFormFonts();
  auto layout = std::make_unique<Ui::TForm1>();
  layout->setupUi(form);
  return layout;
}

// Places the controls as the shared layout says, scaled to the text height
// the form's font has on this screen, and fixes the client area's size.
void PlaceControls(QMainWindow& form, Ui::TForm1& layout) {
  const int text_height = QFontMetrics(layout.centralwidget->font()).height();
  const auto place = [text_height](QWidget* control, const ui::Rect& bounds) {
    control->setGeometry(gui::ToQRect(ui::ScaleToTextHeight(bounds, text_height)));
  };
  place(layout.Button1, ui::kButton1Bounds);
  place(layout.RadioGroup1, ui::kRadioGroup1Bounds);
  place(layout.Edit1, ui::kEdit1Bounds);
  place(layout.Label1, ui::kLabel1Bounds);
  place(layout.Button2, ui::kButton2Bounds);
  // The window is not shown yet, so the list would get its new size only
  // then; its captions are measured before.
  layout.RadioGroup1->ArrangeButtons();
  layout.StatusBar1->setFixedHeight(ui::ScaleToTextHeight(ui::kStatusBar1Height, text_height));
  form.setFixedSize(gui::ToQSize(ui::ScaleToTextHeight(ui::kFormClientSize, text_height)));
}

// Gives the form the first of its candidate fonts (gui::FormFontCandidates)
// with which, the controls placed for that font's text height, every caption
// fits its control; the narrowest when none does. The layout is drawn for
// its designed font, and a face of other proportions would cut captions
// ("File Name:" in its label of 50 pixels) where that font is missing.
void FitFormFont(QMainWindow& form, Ui::TForm1& layout) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dots_per_inch = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  const std::vector<QFont> candidates = gui::FormFontCandidates(
      layout.centralwidget->font(), gui::TextHeightAt(dots_per_inch), dots_per_inch);
  for (const QFont& font : candidates) {
    layout.centralwidget->setFont(font);
    PlaceControls(form, layout);
    if (gui::CaptionsFit(*layout.centralwidget)) return;
  }
}

// The format list shows the catalogue's captions in its order, the first
// format chosen.
void FillFormatList(gui::TRadioGroup& format_list) {
  QStringList captions;
  for (const cleaning::FormatRow& row : cleaning::AllFormats()) {
    captions.append(
        QString::fromUtf8(row.caption.data(), static_cast<qsizetype>(row.caption.size())));
  }
  format_list.SetItems(captions);
  format_list.SetColumns(ui::kRadioGroup1Columns);
  format_list.SetItemIndex(0);
}

}  // namespace

TForm1::TForm1(FileSystem& fs, QWidget* parent)
    : QMainWindow(parent),
      ui_(SetUpForm(this)),
      fs_(fs),
      text_forms_(dataset::FormatSettings::FromLocale()),
      Button1(ui_->Button1),
      CDSLeitura(fs, text_forms_, "CDSLeitura"),
      CDSGravacao(fs, text_forms_, "CDSGravacao"),
      RadioGroup1(ui_->RadioGroup1),
      OpenDialog1(this),
      Edit1(ui_->Edit1),
      Label1(ui_->Label1),
      Button2(ui_->Button2),
      StatusBar1(ui_->StatusBar1) {
  // A fixed size (from the layout) and no maximise button; it can still be
  // minimised and closed.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  FillFormatList(*RadioGroup1);
  FitFormFont(*this, *ui_);
  // "Limpar" comes first in the tab order and has the focus at start.
  Button1->setFocus(Qt::OtherFocusReason);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  gui::EnterPressesButton::InstallOn(Button1);
  gui::EnterPressesButton::InstallOn(Button2);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_before_) return;
  shown_before_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(gui::CentredTopLeft(screen->geometry(), frameGeometry().size()));
  }
}

void TForm1::Button1Click() {
  cleaning::CleanContext context{fs_, message_box_, OpenDialog1, CDSLeitura, CDSGravacao};
  const cleaning::CleanOutcome outcome =
      cleaning::Clean(context, WindowInputs(*RadioGroup1, *Edit1));
  // A stopped clean has already put the file back and shown nothing; the
  // program ends as it does on a stop request while idle.
  if (outcome.result != cleaning::CleanResult::kStopped) return;
  // The program ends without a box; a file that could not be put back is
  // still said, where a session keeps what programs print.
  if (!outcome.restored) {
    std::fprintf(stderr,
                 "tambrel: the file was not restored: its data is whole under \"%s\" (%s)\n",
                 outcome.data_name.c_str(), outcome.restore_reason.c_str());
  }
  gui::EndOnStopRequest();
}

void TForm1::Button2Click() {
  if (OpenDialog1.Execute()) Edit1->setText(QString::fromStdString(OpenDialog1.FileName()));
}

}  // namespace tambrel
