#include "cleaning/CleanOperation.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "base/ContentHash.h"
#include "base/StopRequest.h"
#include "cleaning/CleanJournal.h"
#include "cleaning/FormatCatalogue.h"
#include "cleaning/RecordTransfer.h"
#include "platform/WholeFile.h"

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

// What a clean knows of the files it made, to touch those and nothing else.
struct OwnFiles {
  std::optional<FileIdentity> copy;     // the template's copy under the name
  std::optional<FileIdentity> cleaned;  // the cleaned file, once it took the name
};

// Fails with kChanged unless the entry under `name` is `expected`.
Status ExpectEntry(FileSystem& fs, const std::string& name, const FileIdentity& expected) {
  FileIdentity standing;
  const Status status = fs.Identify(name, &standing);
  if (status.IsNotFound() || (status.ok() && standing != expected)) {
    return Status::Changed(Quote(name) + " was replaced or changed by another program");
  }
  return status;
}

// The message of a failure before anything moved: another program holding
// the file is said as such.
std::string FailedBeforeMovingMessage(const Status& status, const std::string& file_name) {
  return status.code() == Status::Code::kInUse ? InUseMessage(file_name) : kFailedMessage;
}

// Marks `outcome` failed at `step`, for the reason `status` gives.
void MarkFailed(CleanOutcome* outcome, std::string step, const Status& status) {
  outcome->result = CleanResult::kFailed;
  outcome->failed_step = std::move(step);
  outcome->reason = status.message();
}

}  // namespace

CleanOutcome Clean(CleanContext& context, const CleanInputs& inputs) {
  MessageBoxOperation& box = context.message_box;
  FileSystem& fs = context.fs;
  CleanOutcome outcome;
  // The transfer's stage is needed here too: a failure to open the fresh
  // file is the template's.
  TransferPosition own_position;
  TransferPosition* const position =
      context.position != nullptr ? context.position : &own_position;
  *position = TransferPosition();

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
  if (const Status name = fs.CheckName(field_text); !name.ok()) {
    outcome.reason = name.message();
    box.Show(name.code() == Status::Code::kInvalidArgument ? ReservedNameMessage(field_text)
                                                           : std::string(kFailedMessage),
             kFailedCaption, MessageIcon::kError);
    return outcome;
  }
  // A clean killed on the way left its journal: the file may be under the
  // backup name alone, so this comes before the existence test.
  outcome.recovery = RecoverInterruptedClean(fs, field_text);
  if (outcome.recovery.result == Recovery::Result::kInDoubt) {
    outcome.reason = outcome.recovery.note;
    outcome.restored = false;
    outcome.data_name = outcome.recovery.data_name;
    box.Show(outcome.recovery.message, kFailedCaption, MessageIcon::kError);
    return outcome;
  }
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
  // The names the clean makes beside the file must fit the system's limits;
  // asked first, so that a name too long is a refusal before anything is
  // written, in the same words on every system and in a dry run.
  for (const std::string& made : {backup_name, JournalName(file_name)}) {
    if (const Status fits = fs.CheckName(made); !fits.ok()) {
      MarkFailed(&outcome, "checking the name " + Quote(made), fits);
      box.Show(FailedBeforeMovingMessage(fits, file_name), kFailedCaption, MessageIcon::kError);
      return outcome;
    }
  }

  // Everything that can fail without moving anything comes first: reading
  // the file (to know its bytes again) and the template.
  std::string template_path;
  // Shared, not copied, where the file system holds the bytes (a dry run's).
  std::shared_ptr<const std::string> template_bytes;
  std::shared_ptr<const std::string> original;
  std::string step = "finding the template";
  Status status = TemplatePath(fs, format, &template_path);
  FileIdentity backup_entry;
  const Status backup_found = fs.Identify(backup_name, &backup_entry);
  if (backup_found.ok()) {
    // The rename would refuse. The backup may hold the only copy of the
    // data when the file is no more than the template (a clean of an older
    // version, killed): then the message says so.
    FileIdentity file_entry;
    const bool only_template = status.ok() && fs.Identify(file_name, &file_entry).ok() &&
                               fs.ReadSharedFile(template_path, &template_bytes).ok() &&
                               file_entry.size == template_bytes->size() &&
                               fs.ReadSharedFile(file_name, &original).ok() &&
                               *original == *template_bytes;
    box.Show(only_template ? BackupHoldsTheDataMessage(file_name, backup_name)
                           : BackupExistsMessage(backup_name),
             kFailedCaption, MessageIcon::kError);
    return outcome;
  }
  if (!backup_found.IsNotFound()) {
    step = "looking for " + Quote(backup_name);
    status = backup_found;
  }
  if (status.ok()) {
    step = "reading the template " + Quote(template_path);
    status = fs.ReadSharedFile(template_path, &template_bytes);
  }
  if (status.ok()) {
    step = "reading " + Quote(file_name);
    status = fs.ReadSharedFile(file_name, &original);
  }
  CleanJournal journal;
  if (status.ok()) {
    journal.file = BaseName(file_name);
    journal.backup = BaseName(backup_name);
    journal.original_size = original->size();
    journal.original_hash = ContentHash(*original);
    journal.template_size = template_bytes->size();
    journal.template_hash = ContentHash(*template_bytes);
    journal.template_stage = NewStagedName();
    journal.cleaned_stage = NewStagedName();
    original.reset();  // the transfer reads the backup itself
    step = "recording the clean in " + Quote(JournalName(file_name));
    status = WriteJournal(fs, file_name, journal, FileSystem::CreateMode::kMustNotExist);
  }
  if (!status.ok()) {
    // A journal that reached its name before a later step of its write
    // failed goes too: nothing has moved.
    if (!journal.file.empty()) (void)RemoveJournal(fs, file_name);
    MarkFailed(&outcome, step, status);
    box.Show(FailedBeforeMovingMessage(status, file_name),
             kFailedCaption, MessageIcon::kError);
    return outcome;
  }

  if (StopRequested() != 0) {
    (void)RemoveJournal(fs, file_name);
    outcome.result = CleanResult::kStopped;
    return outcome;
  }
  // The rename gates everything after it: until it has succeeded the user's
  // file has not moved, and nothing may be deleted or copied over it.
  const Status renamed = fs.RenameFile(file_name, backup_name);
  if (!renamed.ok()) {
    (void)RemoveJournal(fs, file_name);
    if (renamed.IsAlreadyExists()) {
      box.Show(BackupExistsMessage(backup_name), kFailedCaption, MessageIcon::kError);
      return outcome;
    }
    MarkFailed(&outcome, "moving " + Quote(file_name) + " aside as " + Quote(backup_name),
               renamed);
    box.Show(FailedBeforeMovingMessage(renamed, file_name),
             kFailedCaption, MessageIcon::kError);
    return outcome;
  }

  OwnFiles own;
  bool failed = true;
  try {
    // Written only where nothing stands: a file another program put under
    // the name since the rename is not replaced.
    step = "copying the template " + Quote(template_path) + " to " + Quote(file_name);
    FileSystem::WriteOptions copy_options(FileSystem::CreateMode::kMustNotExist);
    copy_options.staged_name = journal.template_stage;
    Check(WriteWholeFile(fs, file_name, copy_options, *template_bytes, nullptr,
                         [&own](const FileIdentity& written) {
                           own.copy = written;
                           return Status::Ok();
                         }));
    // Else a file only its owner could read would come back readable by
    // all. Read-only stays off until the end: the copy is to be replaced.
    step = "giving " + Quote(file_name) + " the permissions of " + Quote(backup_name);
    Check(ExpectEntry(fs, file_name, *own.copy));
    Check(fs.CopyPermissions(backup_name, file_name));
    Check(fs.MakeWritable(file_name));
    Check(ExpectEntry(fs, file_name, *own.copy));
    StopIfRequested();
    step = "copying the records";
    // The cleaned file replaces the copy only while it is still the copy;
    // the journal learns its identity before it takes the name.
    context.writing.SetWriteGuard(
        {journal.cleaned_stage, own.copy, [&](const FileIdentity& written) {
           journal.cleaned = written;
           own.cleaned = written;
           return WriteJournal(fs, file_name, journal, FileSystem::CreateMode::kReplace);
         }});
    TransferRecords(context.dialog, context.reading, context.writing, position,
                    context.observer);
    // The last point where a stop request still puts the old file back.
    StopIfRequested();
    step = "giving " + Quote(file_name) + " the permissions of " + Quote(backup_name);
    Check(ExpectEntry(fs, file_name, own.cleaned ? *own.cleaned : *own.copy));
    Check(fs.CopyPermissions(backup_name, file_name));
    // The transfer's close flushed what it wrote; the folder holds the two
    // renames and, with an empty backup, the unchanged template copy.
    step = "flushing the folder of " + Quote(file_name);
    Check(fs.SyncFolderOf(file_name));
    // The clean has ended once its journal is gone; until then a failure
    // still puts the old file back.
    step = "removing the journal " + Quote(JournalName(file_name));
    Check(RemoveJournal(fs, file_name));
    failed = false;
  } catch (const std::exception& error) {
    outcome.reason = error.what();
  } catch (...) {
    outcome.reason = "unknown error";
  }
  // The fresh file is the template's copy, so what stops it from opening
  // is the template's fault: named by its path, as a file that cannot be
  // read is named everywhere else.
  if (failed && position->stage == TransferPosition::Stage::kOpeningFile) {
    outcome.reason = template_path + ": " + outcome.reason;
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

  // Only the clean's own file is deleted: one another program put under the
  // name (or wrote into) stays, and the data stays under the backup name.
  bool leftover = false;
  Status cleared;
  FileIdentity standing;
  if (const Status found = fs.Identify(file_name, &standing); found.ok()) {
    if (standing == own.copy || standing == own.cleaned) {
      cleared = RemoveOwnFile(fs, file_name, standing,
                              Beside(file_name, standing == own.copy ? journal.template_stage
                                                                     : journal.cleaned_stage),
                              &leftover);
    } else {
      cleared = Status::Changed(Quote(file_name) + " holds a file another program put there");
    }
  } else if (!found.IsNotFound()) {
    cleared = found;
  }
  Status renamed_back = cleared;
  if (renamed_back.ok()) renamed_back = fs.RenameFile(backup_name, file_name);
  if (renamed_back.ok()) {
    // A leftover the clean could not delete is the journal's to name.
    if (!leftover) (void)RemoveJournal(fs, file_name);
  } else {
    // The journal stays: the next attempt then says where the data is.
    outcome.restored = false;
    outcome.data_name = backup_name;
    outcome.restore_reason = renamed_back.message();
  }
  FileIdentity now;
  const bool foreign = !outcome.restored && fs.Identify(file_name, &now).ok() &&
                       now != own.copy && now != own.cleaned;
  if (!stopped) {
    box.Show(outcome.restored ? std::string(kFailedMessage)
                              : NotRestoredMessage(file_name, backup_name, foreign),
             kFailedCaption, MessageIcon::kError);
  }
  return outcome;
}

}  // namespace tambrel::cleaning
