#include "cleaning/CleanRecovery.h"

#include "base/Ascii.h"
#include "cleaning/CleanJournal.h"
#include "cleaning/CleanMessages.h"
#include "cleaning/OwnFiles.h"
#include "cleaning/RecordTransfer.h"

namespace tambrel::cleaning {
namespace {

// True when what stands under the staged name `staged` is the clean's own.
// The names are the clean's random ones, recorded before anything was made
// under them, but a file moved aside to be deleted, or swapped out by the
// final replace, may be another program's that came under the name at that
// moment: only the template's copy, the recorded cleaned file, or a write
// cut short before it was whole (smaller than the copy; any size for the
// cleaned file before the journal recorded it) is taken for the clean's.
bool IsOwnStaged(FileSystem& fs, const std::string& staged, const FileIdentity& entry,
                 const CleanJournal& journal, bool cleaned_stage) {
  if (HoldsBytes(fs, staged, journal.template_size, journal.template_hash)) return true;
  if (cleaned_stage) return !journal.cleaned || entry == *journal.cleaned;
  return entry.size < journal.template_size;
}

// Deletes the staged files the journal names that are the clean's own
// (IsOwnStaged), and the journal.
void Tidy(FileSystem& fs, const std::string& file_name, const CleanJournal& journal) {
  for (const std::string* stage : {&journal.template_stage, &journal.cleaned_stage}) {
    const std::string staged = Beside(file_name, *stage);
    FileIdentity entry;
    if (fs.Identify(staged, &entry).ok() &&
        IsOwnStaged(fs, staged, entry, journal, stage == &journal.cleaned_stage)) {
      (void)fs.MakeWritable(staged);
      (void)fs.DeleteFile(staged);
    }
  }
  (void)RemoveJournal(fs, file_name);
}

Recovery InDoubt(const std::string& note, const std::string& message,
                 const std::string& data_name) {
  Recovery recovery;
  recovery.result = Recovery::Result::kInDoubt;
  recovery.note = note;
  recovery.foretold = note;
  recovery.message = message;
  recovery.data_name = data_name;
  return recovery;
}

Recovery Done(Recovery::Result result, const std::string& note, const std::string& foretold) {
  Recovery recovery;
  recovery.result = result;
  recovery.note = note;
  recovery.foretold = foretold;
  return recovery;
}

Recovery Dropped(const std::string& why) {
  return Done(Recovery::Result::kDropped, "an interrupted clean " + why + "; its journal was removed",
              "an interrupted clean " + why + "; its journal would be removed");
}

// The state of one name, asked once.
struct Entry {
  bool there = false;
  FileIdentity identity;
  Status failure;  // other than "not found"
};

Entry Look(FileSystem& fs, const std::string& name) {
  Entry entry;
  const Status status = fs.Identify(name, &entry.identity);
  entry.there = status.ok();
  if (!status.ok() && !status.IsNotFound()) entry.failure = status;
  return entry;
}

// The journal under the name is this file's: the names it records are the
// name's own. On Windows a name may be typed in another case than the one
// it was recorded with.
bool RecordsThisFile(const CleanJournal& journal, const std::string& file_name) {
  return EqualsIgnoringAsciiCase(journal.file, BaseName(file_name)) &&
         EqualsIgnoringAsciiCase(journal.backup, BaseName(BackupName(file_name)));
}

// True when the system reached the journal under `journal_name` in another
// spelling, the one of the file the journal records: names there ignore case
// (Windows folds more than ASCII's, "Â" to "â"), and the recorded names are
// the typed ones as the folder spells them.
bool ReachedInTheRecordedSpelling(FileSystem& fs, const CleanJournal& journal,
                                  const std::string& journal_name) {
  std::string stored;
  return fs.StoredName(journal_name, &stored).ok() &&
         BaseName(stored) != BaseName(journal_name) &&
         BaseName(stored) == JournalName(journal.file) &&
         journal.backup == BackupName(journal.file);
}

class Recoverer {
 public:
  Recoverer(FileSystem& fs, const std::string& file_name)
      : fs_(fs),
        file_name_(file_name),
        backup_name_(BackupName(file_name)),
        journal_name_(JournalName(file_name)) {}

  Recovery Run();

 private:
  Recovery Unreadable(const Status& read);
  bool IsCleaned(const Entry& file) const;
  bool IsOriginalUnchanged(const std::string& name, const Entry& entry) const;
  bool IsMovedEntry(const Entry& entry) const {
    return entry.there && journal_.original_entry &&
           SameFile(entry.identity, *journal_.original_entry);
  }
  bool IsTemplateCopy(const Entry& file) const {
    return file.there &&
           HoldsBytes(fs_, file_name_, journal_.template_size, journal_.template_hash);
  }
  Recovery RollBack(const Entry& file);

  FileSystem& fs_;
  // As typed, until the journal shows how the folder spells them.
  std::string file_name_;
  std::string backup_name_;
  const std::string journal_name_;
  CleanJournal journal_;
};

Recovery Recoverer::Unreadable(const Status& read) {
  // A backup that cannot be looked at may hold the data all the same.
  const Entry backup = Look(fs_, backup_name_);
  const bool backup_there = backup.there || !backup.failure.ok();
  const std::string data_name =
      backup_there ? backup_name_ : (Look(fs_, file_name_).there ? file_name_ : "");
  if (read.IsInvalidArgument()) {
    return InDoubt("the journal " + Quote(journal_name_) + " of an interrupted clean is damaged (" +
                       read.message() + "); nothing was moved",
                   DamagedJournalMessage(file_name_, backup_name_, journal_name_, backup_there),
                   data_name);
  }
  return InDoubt("the journal " + Quote(journal_name_) + " of an interrupted clean cannot be read (" +
                     read.message() + "); nothing was moved",
                 UnreadableJournalMessage(file_name_, backup_name_, journal_name_, backup_there),
                 data_name);
}

bool Recoverer::IsCleaned(const Entry& file) const {
  if (!file.there || !journal_.cleaned) return false;
  if (file.identity == *journal_.cleaned) return true;
  return journal_.cleaned_hash &&
         HoldsBytes(fs_, file_name_, journal_.cleaned->size, *journal_.cleaned_hash);
}

bool Recoverer::IsOriginalUnchanged(const std::string& name, const Entry& entry) const {
  if (!entry.there) return false;
  if (journal_.original_entry && entry.identity == *journal_.original_entry) return true;
  return HoldsBytes(fs_, name, journal_.original_size, journal_.original_hash);
}

Recovery Recoverer::RollBack(const Entry& file) {
  if (file.there) {
    // Only the template's copy: nothing of the user's is lost with it.
    bool leftover = false;
    const Status status = RemoveOwnFile(fs_, file_name_, file.identity,
                                        Beside(file_name_, journal_.template_stage), &leftover);
    if (!status.ok()) {
      return InDoubt("deleting the template's copy " + Quote(file_name_) + " failed (" +
                         status.message() + "); the original is under " + Quote(backup_name_),
                     NotRolledBackMessage(file_name_, backup_name_), backup_name_);
    }
  }
  if (const Status renamed = fs_.RenameFile(backup_name_, file_name_); !renamed.ok()) {
    return InDoubt("putting " + Quote(backup_name_) + " back as " + Quote(file_name_) +
                       " failed (" + renamed.message() + ")",
                   NotRolledBackMessage(file_name_, backup_name_), backup_name_);
  }
  (void)fs_.SyncFolderOf(file_name_);
  Tidy(fs_, file_name_, journal_);
  return Done(Recovery::Result::kRolledBack,
              "an interrupted clean was rolled back: " + Quote(backup_name_) +
                  " is back under its name",
              "would roll back the interrupted clean: " + Quote(backup_name_) +
                  " would be back under its name");
}

Recovery Recoverer::Run() {
  const Status read = ReadJournal(fs_, file_name_, &journal_);
  if (read.IsNotFound()) {
    // A staged journal without a journal is a kill while the first one was
    // written: nothing had moved.
    const std::string staged = StagedJournalName(file_name_);
    FileIdentity ignored;
    if (fs_.Identify(staged, &ignored).ok()) (void)fs_.DeleteFile(staged);
    return Recovery();
  }
  if (!read.ok()) return Unreadable(read);
  if (ReachedInTheRecordedSpelling(fs_, journal_, journal_name_)) {
    // Put back, the file takes its own spelling again, not the typed one.
    file_name_ = Beside(file_name_, journal_.file);
    backup_name_ = Beside(file_name_, journal_.backup);
  } else if (!RecordsThisFile(journal_, file_name_)) {
    return InDoubt("the journal " + Quote(journal_name_) + " records a clean of " +
                       Quote(journal_.file) + ", not of this file; nothing was moved",
                   ForeignJournalMessage(file_name_, journal_name_, journal_.file),
                   Look(fs_, file_name_).there ? file_name_ : "");
  }

  Entry file = Look(fs_, file_name_);
  Entry backup = Look(fs_, backup_name_);
  for (const Entry* entry : {&file, &backup}) {
    if (!entry->failure.ok()) {
      return InDoubt("an interrupted clean's files cannot be looked at (" +
                         entry->failure.message() + "); nothing was moved",
                     NotRolledBackMessage(file_name_, backup_name_), backup_name_);
    }
  }
  if (file.there && backup.there && SameFile(file.identity, backup.identity)) {
    // A rename by link and unlink was cut short between the two: the
    // backup name is the extra one, whichever way the rename went.
    if (const Status removed = fs_.DeleteFile(backup_name_); !removed.ok()) {
      return InDoubt("removing the extra name " + Quote(backup_name_) + " of " +
                         Quote(file_name_) + " failed (" + removed.message() + ")",
                     NotRolledBackMessage(file_name_, backup_name_), file_name_);
    }
    (void)fs_.SyncFolderOf(file_name_);
    backup = Entry();
  }
  if (IsCleaned(file)) {
    // Killed after the cleaned file took the name: the clean had done its
    // work; it only had not given it the backup's permissions yet.
    if (backup.there) (void)fs_.CopyPermissions(backup_name_, file_name_);
    Tidy(fs_, file_name_, journal_);
    return Dropped("had finished");
  }
  const bool copy_there = IsTemplateCopy(file);
  // The template's copy is never the original: a file number freed with a
  // file that was deleted comes back with the next file made.
  if (IsOriginalUnchanged(file_name_, file) || (!copy_there && IsMovedEntry(file))) {
    // Never moved, or put back; what was written to it since is the user's.
    Tidy(fs_, file_name_, journal_);
    return Dropped("had not moved the file");
  }
  if (!backup.there) {
    if (copy_there) {
      return InDoubt("an interrupted clean's original bytes are under neither " +
                         Quote(file_name_) + " nor " + Quote(backup_name_) +
                         "; nothing was moved",
                     OriginalNotFoundMessage(file_name_, backup_name_, journal_name_), "");
    }
    // Nothing of the clean is left under either name: the file under the
    // name, if any, is the user's as it now is.
    Tidy(fs_, file_name_, journal_);
    return Dropped("left nothing under either name");
  }
  if (!IsOriginalUnchanged(backup_name_, backup)) {
    if (IsMovedEntry(backup)) {
      return InDoubt(Quote(backup_name_) + " is the file an interrupted clean moved aside, "
                         "changed since; nothing was moved",
                     EditedBackupMessage(file_name_, backup_name_), backup_name_);
    }
    return InDoubt("an interrupted clean's original bytes are under neither " +
                       Quote(file_name_) + " nor " + Quote(backup_name_) + "; nothing was moved",
                   OriginalNotFoundMessage(file_name_, backup_name_, journal_name_), "");
  }
  if (file.there && !copy_there) {
    return InDoubt(Quote(file_name_) + " holds a file the interrupted clean did not write; the "
                       "original is under " + Quote(backup_name_) + "; nothing was moved",
                   ForeignFileMessage(file_name_, backup_name_), backup_name_);
  }
  return RollBack(file);
}

}  // namespace

Recovery RecoverInterruptedClean(FileSystem& fs, const std::string& file_name) {
  return Recoverer(fs, file_name).Run();
}

}  // namespace tambrel::cleaning
