#pragma once

#include <string>

namespace tambrel::cleaning {

// What the clean operation needs of the window, as three small interfaces so
// that the window, the command-line tool and the tests can each provide them.

enum class MessageIcon { kError, kInformation };

// The message-box operation: shows one modal box with a text, a caption (an
// empty caption leaves the title empty) and one icon, with a single OK
// button, and returns when it is dismissed.
class MessageBoxOperation {
 public:
  virtual ~MessageBoxOperation() = default;
  virtual void Show(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

// The file dialog's file name: the clean keeps the file name there, and every
// later step reads it back from there.
class DialogFileName {
 public:
  virtual ~DialogFileName() = default;
  virtual std::string FileName() const = 0;
  virtual void SetFileName(const std::string& file_name) = 0;
};

// The inputs of a clean: the text of the file-name field and the format
// index (-1 when no format is chosen).
class CleanInputs {
 public:
  virtual ~CleanInputs() = default;
  virtual int FormatIndex() const = 0;
  virtual std::string FileNameText() const = 0;
};

}  // namespace tambrel::cleaning
