#pragma once

#include <QString>
#include <string>

#include "cleaning/CleanPorts.h"

namespace tambrel::gui {

// Shows a modal box over the program's active window (or, when none is
// active, its first visible window) with `text` as plain text, `caption` as
// its title (an empty caption leaves the title empty), the error or the
// information icon and a single OK button. Every window of the program is
// blocked while it is shown; returns when the box is dismissed.
void ShowMessageBox(const QString& text, const QString& caption, cleaning::MessageIcon icon);

// The clean's message-box operation over ShowMessageBox; texts are UTF-8.
class MessageBoxPort final : public cleaning::MessageBoxOperation {
 public:
  void Show(const std::string& text, const std::string& caption,
            cleaning::MessageIcon icon) override;
};

}  // namespace tambrel::gui
