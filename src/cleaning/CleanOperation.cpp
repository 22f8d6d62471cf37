#include "cleaning/CleanOperation.h"

#include <stdexcept>

#include "cleaning/FormatCatalogue.h"
#include "cleaning/RecordTransfer.h"

namespace tambrel::cleaning {
namespace {

// Raised inside the protected block for a failed file step; never shown.
class CleanStepFailed : public std::runtime_error {
 public:
  explicit CleanStepFailed(const Status& status) : std::runtime_error(status.message()) {}
};

void Check(const Status& status) {
  if (!status.ok()) throw CleanStepFailed(status);
}

}  // namespace

std::string NotFoundMessage(const std::string& file_name) {
  return "Arquivo \"" + file_name + "\" não encontrado!";
}

std::string BackupExistsMessage(const std::string& backup_name) {
  return "Já existe um backup \"" + backup_name +
         "\". Remova ou renomeie esse arquivo e tente novamente.";
}

void Clean(CleanContext& context, const CleanInputs& inputs) {
  MessageBoxOperation& box = context.message_box;

  const int format = inputs.FormatIndex();
  if (format == kNoFormat) {
    box.Show(kNoFormatMessage, "", MessageIcon::kError);
    return;
  }
  const std::string field_text = inputs.FileNameText();
  if (!context.fs.FileExists(field_text)) {
    box.Show(NotFoundMessage(field_text), "", MessageIcon::kError);
    return;
  }
  if (!FindFormat(format)) {
    box.Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
    return;
  }

  context.dialog.SetFileName(field_text);
  const std::string file_name = context.dialog.FileName();
  const std::string backup_name = BackupName(file_name);

  // The rename gates everything after it: until it has succeeded the user's
  // file has not moved, and nothing may be deleted or copied over it.
  const Status renamed = context.fs.RenameFile(file_name, backup_name);
  if (!renamed.ok()) {
    if (renamed.IsAlreadyExists()) {
      box.Show(BackupExistsMessage(backup_name), kFailedCaption, MessageIcon::kError);
    } else {
      box.Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
    }
    return;
  }

  try {
    std::string template_path;
    Check(TemplatePath(context.fs, format, &template_path));
    Check(context.fs.CopyFile(template_path, file_name));
    TransferRecords(context.dialog, context.reading, context.writing);
    // The transfer's close flushed what it wrote; the folder holds the two
    // renames and, with an empty backup, the unchanged template copy.
    Check(context.fs.SyncFolderOf(file_name));
  } catch (...) {
    // Nothing of this attempt may reach a file later: not the refilled
    // writing dataset (it would land on the restored file), not the reading
    // one (it would recreate the backup name).
    context.reading.Discard();
    context.writing.Discard();
    // Failures here are not reported apart: when the delete fails, the
    // rename back refuses to replace, and the data stays under the backup.
    (void)context.fs.DeleteFile(file_name);
    (void)context.fs.RenameFile(backup_name, file_name);
    box.Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
    return;
  }
  box.Show(kDoneMessage, "", MessageIcon::kInformation);
}

}  // namespace tambrel::cleaning
