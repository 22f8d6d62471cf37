#include "cleaning/CleanOperation.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "base/ContentHash.h"
#include "base/StopRequest.h"
#include "cleaning/CleanJournal.h"
#include "cleaning/FormatCatalogue.h"
#include "cleaning/OwnFiles.h"
#include "cleaning/RecordTransfer.h"
#include "packet/PacketCheckedAhead.h"
#include "platform/PathRules.h"
#include "platform/WholeFile.h"

namespace tambrel::cleaning {
namespace {

// Raised inside the protected block for a failed file step; never shown.
class CleanStepFailed : public std::runtime_error {
 public:
  explicit CleanStepFailed(const Status& status) : std::runtime_error(status.message()) {}
};

// Raised inside the protected block when the backup is no longer the entry
// the clean moved aside: neither success nor a failure that can be put back.
class BackupMoved : public std::runtime_error {
 public:
  explicit BackupMoved(const Status& status) : std::runtime_error(status.message()) {}
};

void Check(const Status& status) {
  if (!status.ok()) throw CleanStepFailed(status);
}

// The message of a failure before anything moved: another program holding
// the file is said as such.
std::string FailedBeforeMovingMessage(const Status& status, const std::string& file_name) {
  return status.code() == Status::Code::kInUse ? InUseMessage(file_name) : kFailedMessage;
}

// The message for a name the system reserves: what to fix in the field.
std::string ReservedNameRefusal(const std::string& name) {
  switch (WindowsNameProblemOf(name)) {
    case WindowsNameProblem::kEndsInDotOrBlank:
      return EndsInDotOrBlankMessage(name);
    case WindowsNameProblem::kDeviceName:
      return DeviceNameMessage(name);
    case WindowsNameProblem::kNone:
      break;
  }
  return ReservedNameMessage(name);
}

// Marks `outcome` failed at `step`, for the reason `status` gives.
void MarkFailed(CleanOutcome* outcome, std::string step, const Status& status) {
  outcome->result = CleanResult::kFailed;
  outcome->failed_step = std::move(step);
  outcome->reason = status.message();
}

// One clean, in the phases it runs in: refuse or recover; record and move
// aside; refill; publish; and, after a failure, put back. Each phase that
// can end the clean shows its one message and says so.
class CleanSteps {
 public:
  CleanSteps(CleanContext& context, const CleanInputs& inputs)
      : context_(context), inputs_(inputs), box_(context.message_box), fs_(context.fs) {}

  CleanOutcome Run();

 private:
  // The checks before anything is written, the lock of the name, the
  // recovery of a killed clean, and reading the file and the template.
  // False when the clean ended here (its message shown).
  bool RefuseOrRecover();
  // Writes the journal, then renames the file to its backup name. False
  // when the clean ended here, with nothing moved.
  bool RecordAndMoveAside();
  // Inside the protected block: the template's copy under the name, and
  // the records copied into it, which puts the cleaned file in its place.
  void Refill();
  // Inside the protected block: the cleaned file gets the backup's
  // permissions, the backup is checked to be the entry moved aside, and
  // the folder is flushed; the journal goes last.
  void Publish();
  // After a failure or a stop in the protected block: deletes the clean's
  // own file under the name and renames the backup back.
  void PutBack(bool stopped);
  // The backup was moved or changed by another program during the clean.
  void ReportBackupMoved();

  // The one message of the clean, shown once the name's lock is let go:
  // a box that waits for the user must not hold up another run.
  void Show(const std::string& text, const std::string& caption, MessageIcon icon) {
    message_ = Message{text, caption, icon};
  }
  // The phases in their order, up to the message.
  void Steps();

  CleanContext& context_;
  const CleanInputs& inputs_;
  MessageBoxOperation& box_;
  FileSystem& fs_;
  CleanOutcome outcome_;
  TransferPosition own_position_;
  TransferPosition* position_ = nullptr;
  std::unique_ptr<FileLock> lock_;
  struct Message {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };
  std::optional<Message> message_;

  int format_ = kNoFormat;
  std::string file_name_;
  std::string backup_name_;
  std::string template_path_;
  // Shared, not copied, where the file system holds the bytes (a dry run's).
  SharedBytes template_bytes_;
  // The file's bytes as read before it moved: the records are read from
  // them while the backup is still that entry, so the file is read once.
  SharedBytes original_;
  // Its records, checked on another thread while the journal is written,
  // the file moved aside and the template copied.
  std::optional<packet::PacketCheckedAhead> checked_ahead_;
  CleanJournal journal_;
  // The entry moved aside: the backup must still be it at the end.
  FileIdentity moved_entry_;
  // What the clean knows of the files it made, to touch those and nothing else.
  std::optional<FileIdentity> copy_;     // the template's copy under the name
  std::optional<FileIdentity> cleaned_;  // the cleaned file, once it took the name
  std::string step_;
};

bool CleanSteps::RefuseOrRecover() {
  format_ = inputs_.FormatIndex();
  if (format_ == kNoFormat) {
    Show(kNoFormatMessage, "", MessageIcon::kError);
    return false;
  }
  const std::string field_text = inputs_.FileNameText();
  if (const Status name = fs_.CheckName(field_text); !name.ok()) {
    outcome_.reason = name.message();
    Show(name.code() == Status::Code::kInvalidArgument ? ReservedNameRefusal(field_text)
                                                          : std::string(kFailedMessage),
           kFailedCaption, MessageIcon::kError);
    return false;
  }
  // A name whose journal cannot exist (an empty one, or one too long to
  // have one beside it) has no killed clean to recover and nothing to lock:
  // such a clean is refused below, before anything is written.
  const bool journal_fits =
      !field_text.empty() && fs_.CheckName(JournalName(field_text)).ok();
  // One run of a name at a time: from here to the end nothing of this
  // name's is another Tambrel's to change.
  if (journal_fits && !context_.locking.held) {
    if (const Status locked = LockClean(fs_, field_text, context_.locking.wait, &lock_);
        !locked.ok()) {
      if (locked.code() == Status::Code::kInUse) {
        outcome_.reason = "another run holds " + Quote(LockName(field_text));
        Show(BeingCleanedMessage(field_text), kFailedCaption, MessageIcon::kError);
        return false;
      }
      // A name no lock file can be made for (a pattern with a wildcard on
      // Windows) with neither a file nor a journal under it is one that
      // names nothing: there is nothing to guard, and that is what is said.
      FileIdentity ignored;
      if (!fs_.FileExists(field_text) && !fs_.Identify(JournalName(field_text), &ignored).ok()) {
        Show(NotFoundMessage(field_text), "", MessageIcon::kError);
        return false;
      }
      MarkFailed(&outcome_, "locking " + Quote(LockName(field_text)), locked);
      Show(FailedBeforeMovingMessage(locked, field_text), kFailedCaption, MessageIcon::kError);
      return false;
    }
  }
  // A clean killed on the way left its journal: the file may be under the
  // backup name alone, so this comes before the existence test.
  if (journal_fits) outcome_.recovery = RecoverInterruptedClean(fs_, field_text);
  if (outcome_.recovery.result == Recovery::Result::kInDoubt) {
    outcome_.reason = outcome_.recovery.note;
    outcome_.restored = false;
    outcome_.data_name = outcome_.recovery.data_name;
    Show(outcome_.recovery.message, kFailedCaption, MessageIcon::kError);
    return false;
  }
  if (!fs_.FileExists(field_text)) {
    Show(NotFoundMessage(field_text), "", MessageIcon::kError);
    return false;
  }
  if (!FindFormat(format_)) {
    Show(kFailedMessage, kFailedCaption, MessageIcon::kError);
    return false;
  }

  context_.dialog.SetFileName(field_text);
  file_name_ = context_.dialog.FileName();
  // The names the clean makes take the folder's spelling of the file: a
  // name typed in another case reaches the file where names ignore case,
  // and a backup and a cleaned file made under the typed spelling would
  // rename the user's file in the folder.
  if (const Status spelled = fs_.StoredName(file_name_, &file_name_); !spelled.ok()) {
    MarkFailed(&outcome_, "looking at " + Quote(file_name_), spelled);
    Show(FailedBeforeMovingMessage(spelled, file_name_), kFailedCaption, MessageIcon::kError);
    return false;
  }
  backup_name_ = BackupName(file_name_);
  // The names the clean makes beside the file must fit the system's limits;
  // asked first, so that a name too long is a refusal before anything is
  // written, in the same words on every system and in a dry run.
  for (const std::string& made : {backup_name_, JournalName(file_name_)}) {
    if (const Status fits = fs_.CheckName(made); !fits.ok()) {
      MarkFailed(&outcome_, "checking the name " + Quote(made), fits);
      Show(FailedBeforeMovingMessage(fits, file_name_), kFailedCaption, MessageIcon::kError);
      return false;
    }
  }

  // Everything that can fail without moving anything comes first: reading
  // the file (to know its bytes again) and the template.
  SharedBytes& original = original_;
  step_ = "finding the template";
  Status status = TemplatePath(fs_, format_, &template_path_);
  FileIdentity backup_entry;
  const Status backup_found = fs_.Identify(backup_name_, &backup_entry);
  if (backup_found.ok()) {
    // The rename would refuse. The backup may hold the only copy of the
    // data when the file is no more than the template (a clean of an older
    // version, killed): then the message says so.
    FileIdentity file_entry;
    const bool only_template = status.ok() && fs_.Identify(file_name_, &file_entry).ok() &&
                               fs_.ReadSharedFile(template_path_, &template_bytes_).ok() &&
                               file_entry.size == template_bytes_->size() &&
                               fs_.ReadSharedFile(file_name_, &original).ok() &&
                               original->view() == template_bytes_->view();
    Show(only_template ? BackupHoldsTheDataMessage(file_name_, backup_name_)
                         : BackupExistsMessage(backup_name_),
           kFailedCaption, MessageIcon::kError);
    return false;
  }
  if (!backup_found.IsNotFound()) {
    step_ = "looking for " + Quote(backup_name_);
    status = backup_found;
  }
  if (status.ok()) {
    step_ = "reading the template " + Quote(template_path_);
    status = fs_.ReadSharedFile(template_path_, &template_bytes_);
  }
  if (status.ok()) {
    step_ = "looking at " + Quote(file_name_);
    status = fs_.Identify(file_name_, &moved_entry_);
  }
  if (status.ok()) {
    step_ = "reading " + Quote(file_name_);
    status = fs_.ReadSharedFile(file_name_, &original);
  }
  if (!status.ok()) {
    MarkFailed(&outcome_, step_, status);
    Show(FailedBeforeMovingMessage(status, file_name_), kFailedCaption, MessageIcon::kError);
    return false;
  }
  checked_ahead_.emplace(original);
  journal_.file = BaseName(file_name_);
  journal_.backup = BaseName(backup_name_);
  journal_.original_size = original->size();
  journal_.original_hash = ContentHash(original->view());
  journal_.original_entry = moved_entry_;
  journal_.template_size = template_bytes_->size();
  journal_.template_hash = ContentHash(template_bytes_->view());
  journal_.template_stage = NewStagedName();
  journal_.cleaned_stage = NewStagedName();
  return true;  // the transfer reads the backup itself
}

bool CleanSteps::RecordAndMoveAside() {
  step_ = "recording the clean in " + Quote(JournalName(file_name_));
  if (const Status status =
          WriteJournal(fs_, file_name_, journal_, FileSystem::CreateMode::kMustNotExist);
      !status.ok()) {
    // A journal that reached its name before a later step of its write
    // failed goes too: nothing has moved.
    (void)RemoveJournal(fs_, file_name_);
    MarkFailed(&outcome_, step_, status);
    Show(FailedBeforeMovingMessage(status, file_name_), kFailedCaption, MessageIcon::kError);
    return false;
  }
  if (StopRequested() != 0) {
    (void)RemoveJournal(fs_, file_name_);
    outcome_.result = CleanResult::kStopped;
    return false;
  }
  // The rename gates everything after it: until it has succeeded the user's
  // file has not moved, and nothing may be deleted or copied over it.
  const Status renamed = fs_.RenameFile(file_name_, backup_name_);
  if (!renamed.ok()) {
    (void)RemoveJournal(fs_, file_name_);
    if (renamed.IsAlreadyExists()) {
      Show(BackupExistsMessage(backup_name_), kFailedCaption, MessageIcon::kError);
      return false;
    }
    MarkFailed(&outcome_, "moving " + Quote(file_name_) + " aside as " + Quote(backup_name_),
               renamed);
    Show(FailedBeforeMovingMessage(renamed, file_name_), kFailedCaption, MessageIcon::kError);
    return false;
  }
  return true;
}

void CleanSteps::Refill() {
  // Written only where nothing stands: a file another program put under
  // the name since the rename is not replaced.
  step_ = "copying the template " + Quote(template_path_) + " to " + Quote(file_name_);
  FileSystem::WriteOptions copy_options(FileSystem::CreateMode::kMustNotExist);
  copy_options.staged_name = journal_.template_stage;
  Check(WriteWholeFile(fs_, file_name_, copy_options, template_bytes_->view(), nullptr,
                       [this](const FileIdentity& written, uint64_t) {
                         copy_ = written;
                         return Status::Ok();
                       }));
  // Else a file only its owner could read would come back readable by
  // all. Read-only stays off until the end: the copy is to be replaced.
  step_ = "giving " + Quote(file_name_) + " the permissions of " + Quote(backup_name_);
  Check(ExpectEntry(fs_, file_name_, *copy_));
  Check(fs_.CopyPermissions(backup_name_, file_name_));
  Check(fs_.MakeWritable(file_name_));
  Check(ExpectEntry(fs_, file_name_, *copy_));
  StopIfRequested();
  step_ = "copying the records";
  // The cleaned file replaces the copy only while it is still the copy;
  // the journal learns its identity and the hash of its bytes before it
  // takes the name.
  dataset::TClientDataSet& writing = context_.writing;
  writing.SetWriteGuard({journal_.cleaned_stage, copy_,
                         [this](const FileIdentity& written, uint64_t written_hash) {
                           journal_.cleaned = written;
                           journal_.cleaned_hash = written_hash;
                           cleaned_ = written;
                           return WriteJournal(fs_, file_name_, journal_,
                                               FileSystem::CreateMode::kReplace);
                         }});
  if (checked_ahead_) checked_ahead_->Wait();
  context_.reading.UseBytesRead(std::move(original_), moved_entry_);
  TransferRecords(context_.dialog, context_.reading, writing, position_, context_.observer);
}

void CleanSteps::Publish() {
  // The last point where a stop request still puts the old file back.
  StopIfRequested();
  step_ = "checking the backup " + Quote(backup_name_);
  Check(ExpectEntry(fs_, file_name_, cleaned_ ? *cleaned_ : *copy_));
  // Only read since it was moved aside: any other entry there now, or
  // none, is another program's doing, and the records came from what the
  // backup held when it was read.
  const Status kept = ExpectEntry(fs_, backup_name_, moved_entry_);
  if (kept.IsChanged()) throw BackupMoved(kept);
  Check(kept);
  step_ = "giving " + Quote(file_name_) + " the permissions of " + Quote(backup_name_);
  Check(fs_.CopyPermissions(backup_name_, file_name_));
  // The transfer's close flushed what it wrote; the folder holds the two
  // renames and, with an empty backup, the unchanged template copy.
  step_ = "flushing the folder of " + Quote(file_name_);
  Check(fs_.SyncFolderOf(file_name_));
  // The clean has ended once its journal is gone; until then a failure
  // still puts the old file back.
  step_ = "removing the journal " + Quote(JournalName(file_name_));
  Check(RemoveJournal(fs_, file_name_));
}

void CleanSteps::ReportBackupMoved() {
  // Nothing of the user's is left to put back: the cleaned file holds the
  // records the backup held when it was read, and stays.
  context_.reading.Discard();
  context_.writing.Discard();
  FileIdentity now;
  const bool backup_there = fs_.Identify(backup_name_, &now).ok();
  const bool cleaned_there = cleaned_ && fs_.Identify(file_name_, &now).ok() && now == *cleaned_;
  outcome_.result = CleanResult::kFailed;
  outcome_.failed_step = step_;
  outcome_.restored = false;
  outcome_.data_name = cleaned_there ? file_name_ : "";
  outcome_.restore_reason = outcome_.reason;
  if (cleaned_there) (void)RemoveJournal(fs_, file_name_);
  Show(BackupMovedMessage(file_name_, backup_name_, backup_there, cleaned_there), kFailedCaption,
       MessageIcon::kError);
}

void CleanSteps::PutBack(bool stopped) {
  outcome_.result = stopped ? CleanResult::kStopped : CleanResult::kFailed;
  if (stopped) {
    outcome_.reason.clear();
  } else {
    outcome_.failed_step = step_;
  }
  // Nothing of this attempt may reach a file later: not the refilled
  // writing dataset (it would land on the restored file), not the reading
  // one (it would recreate the backup name).
  context_.reading.Discard();
  context_.writing.Discard();

  // Only the clean's own file is deleted: one another program put under the
  // name (or wrote into) stays, and the data stays under the backup name.
  bool leftover = false;
  Status cleared;
  FileIdentity standing;
  if (const Status found = fs_.Identify(file_name_, &standing); found.ok()) {
    if (standing == copy_ || standing == cleaned_) {
      cleared = RemoveOwnFile(fs_, file_name_, standing,
                              Beside(file_name_, standing == copy_ ? journal_.template_stage
                                                                   : journal_.cleaned_stage),
                              &leftover);
    } else {
      cleared = Status::Changed(Quote(file_name_) + " holds a file another program put there");
    }
  } else if (!found.IsNotFound()) {
    cleared = found;
  }
  Status renamed_back = cleared;
  if (renamed_back.ok()) renamed_back = ExpectEntry(fs_, backup_name_, moved_entry_);
  if (renamed_back.ok()) renamed_back = fs_.RenameFile(backup_name_, file_name_);
  if (renamed_back.ok()) {
    // A leftover the clean could not delete is the journal's to name.
    if (!leftover) (void)RemoveJournal(fs_, file_name_);
  } else {
    // The journal stays: the next attempt then says where the data is.
    outcome_.restored = false;
    outcome_.data_name = backup_name_;
    outcome_.restore_reason = renamed_back.message();
  }
  if (stopped) return;
  FileIdentity now;
  if (!outcome_.restored && ExpectEntry(fs_, backup_name_, moved_entry_).IsChanged()) {
    // Not even the backup is where it was: the message must not send the
    // user to it.
    outcome_.data_name.clear();
    Show(BackupMovedMessage(file_name_, backup_name_, fs_.Identify(backup_name_, &now).ok(),
                            /*cleaned_in_place=*/false),
         kFailedCaption, MessageIcon::kError);
    return;
  }
  const bool foreign = !outcome_.restored && fs_.Identify(file_name_, &now).ok() &&
                       now != copy_ && now != cleaned_;
  Show(outcome_.restored ? std::string(kFailedMessage)
                         : NotRestoredMessage(file_name_, backup_name_, foreign),
       kFailedCaption, MessageIcon::kError);
}

CleanOutcome CleanSteps::Run() {
  Steps();
  lock_.reset();
  if (message_) box_.Show(message_->text, message_->caption, message_->icon);
  return outcome_;
}

void CleanSteps::Steps() {
  // The transfer's stage is needed here too: a failure to open the fresh
  // file is the template's.
  position_ = context_.position != nullptr ? context_.position : &own_position_;
  *position_ = TransferPosition();
  if (StopRequested() != 0) {
    outcome_.result = CleanResult::kStopped;
    return;
  }
  if (!RefuseOrRecover() || !RecordAndMoveAside()) return;

  bool failed = true;
  bool backup_moved = false;
  try {
    Refill();
    Publish();
    failed = false;
  } catch (const BackupMoved& error) {
    outcome_.reason = error.what();
    backup_moved = true;
  } catch (const std::exception& error) {
    outcome_.reason = error.what();
  } catch (...) {
    outcome_.reason = "unknown error";
  }
  if (!failed) {
    outcome_.result = CleanResult::kCleaned;
    Show(kDoneMessage, "", MessageIcon::kInformation);
    return;
  }
  if (backup_moved) {
    ReportBackupMoved();
    return;
  }
  // The fresh file is the template's copy, so what stops it from opening
  // is the template's fault: named by its path, as a file that cannot be
  // read is named everywhere else.
  if (position_->stage == TransferPosition::Stage::kOpeningFile) {
    outcome_.reason = template_path_ + ": " + outcome_.reason;
  }
  // A stop request may surface as any failure of a step (a load cut short
  // fails like a broken file), so it is asked here, not told by the error.
  PutBack(StopRequested() != 0);
}

}  // namespace

CleanOutcome Clean(CleanContext& context, const CleanInputs& inputs) {
  return CleanSteps(context, inputs).Run();
}

}  // namespace tambrel::cleaning
