#include "gui/EnterPressesButton.h"

#include <QKeyEvent>
#include <QPushButton>

namespace tambrel::gui {

void EnterPressesButton::InstallOn(QPushButton* button) {
  button->installEventFilter(new EnterPressesButton(button));
}

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  auto* button = qobject_cast<QPushButton*>(watched);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
  if (button == nullptr || !enter || others != Qt::NoModifier || !button->isEnabled()) {
    return QObject::eventFilter(watched, event);
  }
  // The press is the button's either way: a repeat of a held key is eaten,
  // so that one press cleans once.
  if (!key->isAutoRepeat()) button->click();
  return true;
}

}  // namespace tambrel::gui
