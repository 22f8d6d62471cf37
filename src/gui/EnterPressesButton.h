#pragma once

#include <QObject>

class QPushButton;

namespace tambrel::gui {

// Makes Enter (and the keypad's Enter) press the push button that has the
// focus, as Windows buttons do: Qt does so only for buttons of a dialog.
// Installed on each button; a key held down presses once.
class EnterPressesButton final : public QObject {
  Q_OBJECT

 public:
  explicit EnterPressesButton(QObject* parent = nullptr) : QObject(parent) {}

  // Installs one filter, owned by `button`, on it.
  static void InstallOn(QPushButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tambrel::gui
