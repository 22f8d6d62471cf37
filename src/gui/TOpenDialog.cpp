#include "gui/TOpenDialog.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace tambrel::gui {

TOpenDialog::TOpenDialog(QWidget* owner) : owner_(owner) {}

bool TOpenDialog::Execute() {
  // No caption of ours: the dialog shows its own title for opening.
  QFileDialog dialog(owner_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile in open mode accepts a name that does not exist, without asking
  // about overwriting.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (!file_name_.empty()) dialog.selectFile(QString::fromStdString(file_name_));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
  file_name_ = chosen.front().toStdString();
  return true;
}

}  // namespace tambrel::gui
