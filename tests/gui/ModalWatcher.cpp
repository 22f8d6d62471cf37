/*
 * Finds open modal windows by polling from a timer, records their state and answers them. Poll
 * decides whether a window is new or still closing after its answer, and Answer then treats it by
 * its type. Both work on the GUI thread, inside whatever event loop the modal runs.
 */
#include "gui/ModalWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>

namespace tambrel::testing {
namespace {

constexpr int kPollMs = 10;
constexpr qint64 kCloseDeadlineMs = 5000;

}  // namespace

QLineEdit* FileNameBox(QFileDialog& dialog) {
  // The name Qt gives the box in its own file dialog.
  return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

ModalWatcher::ModalWatcher() {
  // Answer calls this function without testing it, so it must never be empty; cancelling is the
  // harmless default.
  file_dialog_answer_ = [](QFileDialog& dialog) { dialog.reject(); };
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(kPollMs);
}

ModalWatcher::~ModalWatcher() { timer_.stop(); }

void ModalWatcher::ConfirmName(QFileDialog& dialog, const QString& name) {
  // A dialog without such a box is still confirmed, with whatever it has selected.
  if (QLineEdit* box = FileNameBox(dialog)) box->setText(name);
  // QFileDialog hides accept(); its override runs through QDialog's.
  static_cast<QDialog&>(dialog).accept();
}

void ModalWatcher::TypeThenCancel(QFileDialog& dialog, const QString& name) {
  if (QLineEdit* box = FileNameBox(dialog)) box->setText(name);
  dialog.reject();
}

void ModalWatcher::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The QPointer turns null when its widget is destroyed, so a later window at the same address
  // still counts as new.
  if (modal == answered_.data()) {
    // A window answered at 1000 ms is left alone up to 6000 and forced shut at the first poll
    // after that.
    if (now - answered_at_ms_ > kCloseDeadlineMs) {
      ++unexpected_;
      modal->close();
      answered_ = nullptr;
    }
    return;
  }
  // Noted before answering, because the answer may close the window and leave `modal` dangling.
  answered_ = modal;
  answered_at_ms_ = now;
  Answer(modal);
}

void ModalWatcher::Answer(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    SeenBox seen;
    seen.text = box->text();
    seen.title = box->windowTitle();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.button_count = static_cast<int>(box->buttons().size());
    seen.text_format = box->textFormat();
    seen.modality = box->windowModality();
    seen.owner = box->parentWidget();
    boxes_.push_back(seen);
    // The record is already stored, so an inspection can find this box as the last of boxes().
    if (box_inspection_) box_inspection_(*box);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
    return;
  }
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    SeenFileDialog seen;
    if (QLineEdit* name_box = FileNameBox(*dialog)) seen.name_box = name_box->text();
    seen.directory = dialog->directory().absolutePath();
    seen.file_mode = dialog->fileMode();
    seen.accept_mode = dialog->acceptMode();
    seen.name_filters = dialog->nameFilters();
    seen.title = dialog->windowTitle();
    seen.modality = dialog->windowModality();
    seen.owner = dialog->parentWidget();
    // Stored before the answer runs, so name_box keeps the text the dialog opened with, not what
    // the answer types.
    file_dialogs_.push_back(seen);
    file_dialog_answer_(*dialog);
    return;
  }
  ++unexpected_;
  modal->close();
}

}  // namespace tambrel::testing
