#pragma once

#include <windows.h>

#include <string>

#include "cleaning/CleanPorts.h"

namespace tambrel::win32 {

// The file-open dialog of the window: it keeps the dialog's file name, which
// the clean also uses to hold the name it works on, and shows the system's
// file-open dialog starting from it.
class TOpenDialog final : public cleaning::DialogFileName {
 public:
  // `owner` is the window the dialog stands over; it may be set later, once
  // the window exists.
  explicit TOpenDialog(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  // The dialog's file name (UTF-8); empty until a name is confirmed or set.
  std::string FileName() const override { return file_name_; }
  void SetFileName(const std::string& file_name) override { file_name_ = file_name; }

  // Shows the system's file-open dialog, modal over the owner, with the file
  // name in its name box (empty when there is none), every file listed and
  // the dialog's own title. A name of a file that does not exist is accepted
  // as it is. The newer dialog (a COM object: COM must be initialised on
  // this thread) is used, and the classic one only when the newer one
  // cannot be created. Returns true when the user confirmed a name, which
  // then becomes FileName as a full path, and whose folder becomes the
  // process's current folder, as the classic dialog leaves it; false when
  // the user cancelled or no dialog could be shown, and then nothing
  // changes.
  bool Execute();

 private:
  // The two system dialogs; each puts a confirmed full path in *chosen.
  enum class Outcome { kConfirmed, kCancelled, kUnavailable };
  Outcome ExecuteItemDialog(std::wstring* chosen) const;
  bool ExecuteClassicDialog(std::wstring* chosen) const;

  HWND owner_;
  std::string file_name_;
};

}  // namespace tambrel::win32
