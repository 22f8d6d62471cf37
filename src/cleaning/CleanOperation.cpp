#include "cleaning/CleanOperation.h"

#include <stdexcept>

#include "base/StopRequest.h"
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

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string NotFoundMessage(const std::string& file_name) {
  return "Arquivo \"" + file_name + "\" não encontrado!";
}

std::string BackupExistsMessage(const std::string& backup_name) {
  return "Já existe um backup \"" + backup_name +
         "\". Remova ou renomeie esse arquivo e tente novamente.";
}

CleanOutcome Clean(CleanContext& context, const CleanInputs& inputs) {
  MessageBoxOperation& box = context.message_box;
  FileSystem& fs = context.fs;
  CleanOutcome outcome;
  if (context.position != nullptr) *context.position = TransferPosition();

  if (StopRequested() != 0) {
    outcome.result = CleanResult::kStopped;
    return outcome;
  }
  const int format = inputs.FormatIndex();
  if (format == kNoFormat) {
    box.Show(kNoFormatMessage, "", MessageIcon::kError);
    return outcome;
  }
  const std::string field_text = inputs.FileNameText();
  if (!fs.FileExists(field_text)) {
    box.Show(NotFoundMessage(field_text), "", MessageIcon::kError);
    return outcome;
  }
  if (!FindFormat(format)) {
    box.Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
    return outcome;
  }

  context.dialog.SetFileName(field_text);
  const std::string file_name = context.dialog.FileName();
  const std::string backup_name = BackupName(file_name);

  // The rename gates everything after it: until it has succeeded the user's
  // file has not moved, and nothing may be deleted or copied over it.
  const Status renamed = fs.RenameFile(file_name, backup_name);
  if (!renamed.ok()) {
    if (renamed.IsAlreadyExists()) {
      box.Show(BackupExistsMessage(backup_name), kFailedCaption, MessageIcon::kError);
      return outcome;
    }
    outcome.result = CleanResult::kFailed;
    outcome.failed_step = "moving " + Quote(file_name) + " aside as " + Quote(backup_name);
    outcome.reason = renamed.message();
    box.Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
    return outcome;
  }

  std::string step;
  bool failed = true;
  try {
    step = "finding the template";
    std::string template_path;
    Check(TemplatePath(fs, format, &template_path));
    StopIfRequested();
    step = "copying the template " + Quote(template_path) + " to " + Quote(file_name);
    Check(fs.CopyFile(template_path, file_name));
    // Else a file only its owner could read would come back readable by all.
    step = "giving " + Quote(file_name) + " the permissions of " + Quote(backup_name);
    Check(fs.CopyPermissions(backup_name, file_name));
    StopIfRequested();
    step = "copying the records";
    TransferRecords(context.dialog, context.reading, context.writing, context.position,
                    context.observer);
    // The last point where a stop request still puts the old file back.
    StopIfRequested();
    // The transfer's close flushed what it wrote; the folder holds the two
    // renames and, with an empty backup, the unchanged template copy.
    step = "flushing the folder of " + Quote(file_name);
    Check(fs.SyncFolderOf(file_name));
    failed = false;
  } catch (const std::exception& error) {
    outcome.reason = error.what();
  } catch (...) {
    outcome.reason = "unknown error";
  }
  if (!failed) {
    outcome.result = CleanResult::kCleaned;
    box.Show(kDoneMessage, "", MessageIcon::kInformation);
    return outcome;
  }

  // A stop request may surface as any failure of a step (a load cut short
  // fails like a broken file), so it is asked here, not told by the error.
  const bool stopped = StopRequested() != 0;
  outcome.result = stopped ? CleanResult::kStopped : CleanResult::kFailed;
  if (stopped) {
    outcome.reason.clear();
  } else {
    outcome.failed_step = step;
  }
  // Nothing of this attempt may reach a file later: not the refilled
  // writing dataset (it would land on the restored file), not the reading
  // one (it would recreate the backup name).
  context.reading.Discard();
  context.writing.Discard();
  // When the delete fails, the rename back refuses to replace, and the data
  // stays whole under the backup name.
  const Status deleted = fs.DeleteFile(file_name);
  const Status renamed_back = fs.RenameFile(backup_name, file_name);
  if (!renamed_back.ok()) {
    outcome.restored = false;
    outcome.data_name = backup_name;
    outcome.restore_reason = deleted.ok() || deleted.IsNotFound()
                                 ? renamed_back.message()
                                 : "deleting " + Quote(file_name) + ": " + deleted.message();
  }
  if (!stopped) box.Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
  return outcome;
}

}  // namespace tambrel::cleaning
