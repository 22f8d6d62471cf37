#include "cleaning/CleanRun.h"

#include <utility>

namespace tambrel::cleaning {
namespace {

class HeldMessage final : public MessageBoxOperation {
 public:
  // Keeps the text alone; caption and icon are dropped, and a second call would replace the first
  // text.
  void Show(const std::string& text, const std::string&, MessageIcon) override { text_ = text; }
  std::string text_;
};

class DialogName final : public DialogFileName {
 public:
  std::string FileName() const override { return name_; }
  void SetFileName(const std::string& name) override { name_ = name; }

 private:
  std::string name_;
};

class FixedInputs final : public CleanInputs {
 public:
  FixedInputs(int format, const std::string& file) : format_(format), file_(file) {}
  int FormatIndex() const override { return format_; }
  std::string FileNameText() const override { return file_; }

 private:
  int format_;
  // A reference, so the caller's string must outlive this object, which RunClean needs only during
  // the call to Clean.
  const std::string& file_;
};

}  // namespace

CleanRun RunClean(FileSystem& fs, const dataset::TextForms& text_forms, int format,
                  const std::string& file, TransferObserver* observer, NameLocking locking) {
  // The window's dataset names: they begin the messages about a whole dataset.
  dataset::TClientDataSet reading(fs, text_forms, "CDSLeitura");
  dataset::TClientDataSet writing(fs, text_forms, "CDSGravacao");
  HeldMessage message;
  DialogName dialog;
  CleanRun run;
  CleanContext context{fs, message, dialog, reading, writing, &run.position, observer, locking};
  run.outcome = Clean(context, FixedInputs(format, file));
  run.message = std::move(message.text_);
  return run;
}

}  // namespace tambrel::cleaning
