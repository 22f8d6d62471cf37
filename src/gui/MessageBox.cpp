#include "gui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace tambrel::gui {
namespace {

// The window a box stands over: the active one, else the first visible
// window, else none (the box is then a window of its own).
QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup &&
        widget->windowType() != Qt::ToolTip) {
      return widget;
    }
  }
  return nullptr;
}

}  // namespace

void ShowMessageBox(const QString& text, const QString& caption, cleaning::MessageIcon icon) {
  QMessageBox box(BoxOwner());
  box.setIcon(icon == cleaning::MessageIcon::kError ? QMessageBox::Critical
                                                    : QMessageBox::Information);
  box.setWindowTitle(caption);
  // A file name in a message must show as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void MessageBoxPort::Show(const std::string& text, const std::string& caption,
                          cleaning::MessageIcon icon) {
  ShowMessageBox(QString::fromStdString(text), QString::fromStdString(caption), icon);
}

}  // namespace tambrel::gui
