#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QLineEdit;

namespace tambrel::testing {

// One message box as the watcher saw it.
struct SeenBox {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int button_count = 0;
  Qt::TextFormat text_format = Qt::AutoText;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* owner = nullptr;
};

// One file dialog as the watcher saw it, before answering it.
struct SeenFileDialog {
  QString name_box;   // the text of the dialog's file-name box
  QString directory;  // the folder it shows
  QFileDialog::FileMode file_mode = QFileDialog::ExistingFile;
  QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptSave;
  QStringList name_filters;
  QString title;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* owner = nullptr;
};

// Answers every modal window that opens while the watcher lives, so that no
// test can hang on one: it polls QApplication::activeModalWidget() every
// 10 ms (also inside the modal's own event loop), records what it finds and
// answers at once. Message boxes are answered with their OK button; file
// dialogs by the answer given with AnswerFileDialogs (cancel by default);
// anything else is closed and counted as unexpected. A modal still open 5 s
// after it was answered is closed by force and counted too.
class ModalWatcher {
 public:
  // What to do with a file dialog: fill it in, then accept() or reject().
  using FileDialogAnswer = std::function<void(QFileDialog&)>;

  // What to look at in a message box while it is shown, before its answer.
  using BoxInspection = std::function<void(QMessageBox&)>;

  ModalWatcher();
  ~ModalWatcher();
  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;

  void AnswerFileDialogs(FileDialogAnswer answer) { file_dialog_answer_ = std::move(answer); }
  // Runs `inspect` on every message box found from now on, after recording
  // it and before answering it.
  void InspectBoxes(BoxInspection inspect) { box_inspection_ = std::move(inspect); }

  const std::vector<SeenBox>& boxes() const { return boxes_; }
  const std::vector<SeenFileDialog>& file_dialogs() const { return file_dialogs_; }
  // Modal windows that were neither boxes nor file dialogs, or that did not
  // close when answered.
  int unexpected() const { return unexpected_; }

  // Types `name` into a file dialog's name box and confirms it, as a user
  // would; a ready-made FileDialogAnswer.
  static void ConfirmName(QFileDialog& dialog, const QString& name);
  // Types `name` into the name box, then cancels.
  static void TypeThenCancel(QFileDialog& dialog, const QString& name);

 private:
  void Poll();
  void Answer(QWidget* modal);

  QTimer timer_;
  FileDialogAnswer file_dialog_answer_;
  BoxInspection box_inspection_;
  QPointer<QWidget> answered_;
  qint64 answered_at_ms_ = 0;
  std::vector<SeenBox> boxes_;
  std::vector<SeenFileDialog> file_dialogs_;
  int unexpected_ = 0;
};

// The file-name box of a file dialog (Qt's own dialog), or null.
QLineEdit* FileNameBox(QFileDialog& dialog);

}  // namespace tambrel::testing
