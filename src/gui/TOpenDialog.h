#pragma once

#include <string>

#include "cleaning/CleanPorts.h"

class QWidget;

namespace tambrel::gui {

// The file-open dialog of the window: it keeps the dialog's file name, which
// the clean also uses to hold the name it works on, and shows the system's
// file dialog starting from it.
class TOpenDialog final : public cleaning::DialogFileName {
 public:
  // `owner` is the window the dialog stands over.
  explicit TOpenDialog(QWidget* owner);

  // The dialog's file name (UTF-8); empty until a name is confirmed or set.
  std::string FileName() const override { return file_name_; }
  void SetFileName(const std::string& file_name) override { file_name_ = file_name; }

  // Shows the dialog, modal for the whole program, with the file name in its
  // name box (empty when there is none) in the folder the dialog picks for
  // it, every file listed and the dialog's own title. A name of a file that
  // does not exist is accepted as it is. Returns true when the user
  // confirmed a name, which then becomes FileName as a full path; false when
  // the user cancelled or the dialog could not be shown, and then nothing
  // changes.
  bool Execute();

 private:
  QWidget* owner_;
  std::string file_name_;
};

}  // namespace tambrel::gui
