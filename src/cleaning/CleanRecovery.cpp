#include "cleaning/CleanRecovery.h"

#include "base/ContentHash.h"
#include "cleaning/CleanJournal.h"
#include "cleaning/CleanMessages.h"
#include "cleaning/RecordTransfer.h"

namespace tambrel::cleaning {
namespace {

// True when `name` holds exactly `size` bytes of hash `hash`. The size is
// compared first, so a file of another size is never read.
bool HoldsBytes(FileSystem& fs, const std::string& name, uint64_t size, uint64_t hash) {
  FileIdentity identity;
  if (!fs.Identify(name, &identity).ok() || identity.size != size) return false;
  std::string bytes;
  return fs.ReadFile(name, &bytes).ok() && bytes.size() == size && ContentHash(bytes) == hash;
}

// Deletes the staged files the journal names, and the journal.
void Tidy(FileSystem& fs, const std::string& file_name, const CleanJournal& journal) {
  for (const std::string* stage : {&journal.template_stage, &journal.cleaned_stage}) {
    const std::string staged = Beside(file_name, *stage);
    FileIdentity ignored;
    if (fs.Identify(staged, &ignored).ok()) {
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
  recovery.message = message;
  recovery.data_name = data_name;
  return recovery;
}

Recovery Done(Recovery::Result result, const std::string& note) {
  Recovery recovery;
  recovery.result = result;
  recovery.note = note;
  return recovery;
}

}  // namespace

Status RemoveOwnFile(FileSystem& fs, const std::string& name, const FileIdentity& standing,
                     const std::string& aside, bool* leftover) {
  *leftover = false;
  Status status = fs.RenameFile(name, aside);
  if (!status.ok()) return Status::IOError("moving " + Quote(name) + " aside: " + status.message());
  FileIdentity moved;
  status = fs.Identify(aside, &moved);
  if (status.ok() && moved != standing) {
    if (!fs.RenameFile(aside, name).ok()) *leftover = true;
    return Status::Changed(Quote(name) + " holds a file another program put there");
  }
  if (status.ok()) status = fs.MakeWritable(aside);
  if (status.ok()) status = fs.DeleteFile(aside);
  if (!status.ok()) *leftover = true;
  return Status::Ok();  // the name is free either way
}

Recovery RecoverInterruptedClean(FileSystem& fs, const std::string& file_name) {
  CleanJournal journal;
  const Status read = ReadJournal(fs, file_name, &journal);
  if (!read.ok() && !read.IsInvalidArgument()) {
    // No journal, or none that can be read (a name too long to have one):
    // a clean then fails to write its own before anything moves. A staged
    // journal without a journal is a kill while the first one was written.
    const std::string staged = StagedJournalName(file_name);
    if (fs.FileExists(staged)) (void)fs.DeleteFile(staged);
    return Recovery();
  }
  const std::string journal_name = JournalName(file_name);
  const std::string backup_name = BackupName(file_name);
  if (!read.ok()) {
    return InDoubt("the journal " + Quote(journal_name) + " of an interrupted clean is damaged (" +
                       read.message() + "); nothing was moved",
                   DamagedJournalMessage(file_name, backup_name, journal_name), "");
  }

  FileIdentity standing;
  const Status identified = fs.Identify(file_name, &standing);
  const bool file_there = identified.ok();
  if (file_there && journal.cleaned && standing == *journal.cleaned) {
    // Killed after the cleaned file took the name: the clean had done its
    // work; it only had not given it the backup's permissions yet.
    (void)fs.CopyPermissions(backup_name, file_name);
    Tidy(fs, file_name, journal);
    return Done(Recovery::Result::kDropped,
                "an interrupted clean had finished; its journal was removed");
  }
  if (file_there &&
      HoldsBytes(fs, file_name, journal.original_size, journal.original_hash)) {
    Tidy(fs, file_name, journal);
    return Done(Recovery::Result::kDropped,
                "an interrupted clean had not moved the file; its journal was removed");
  }
  if (!HoldsBytes(fs, backup_name, journal.original_size, journal.original_hash)) {
    return InDoubt("an interrupted clean's original bytes are under neither " +
                       Quote(file_name) + " nor " + Quote(backup_name) + "; nothing was moved",
                   OriginalNotFoundMessage(file_name, backup_name, journal_name), "");
  }
  if (file_there) {
    if (!HoldsBytes(fs, file_name, journal.template_size, journal.template_hash)) {
      return InDoubt(Quote(file_name) + " holds a file the interrupted clean did not write; the "
                         "original is under " + Quote(backup_name) + "; nothing was moved",
                     ForeignFileMessage(file_name, backup_name), backup_name);
    }
    // Only the template's copy: nothing of the user's is lost with it.
    bool leftover = false;
    const Status status =
        RemoveOwnFile(fs, file_name, standing, Beside(file_name, journal.template_stage), &leftover);
    if (!status.ok()) {
      return InDoubt("deleting the template's copy " + Quote(file_name) + " failed (" +
                         status.message() + "); the original is under " + Quote(backup_name),
                     NotRolledBackMessage(file_name, backup_name), backup_name);
    }
  }
  if (const Status renamed = fs.RenameFile(backup_name, file_name); !renamed.ok()) {
    return InDoubt("putting " + Quote(backup_name) + " back as " + Quote(file_name) +
                       " failed (" + renamed.message() + ")",
                   NotRolledBackMessage(file_name, backup_name), backup_name);
  }
  (void)fs.SyncFolderOf(file_name);
  Tidy(fs, file_name, journal);
  return Done(Recovery::Result::kRolledBack,
              "an interrupted clean was rolled back: " + Quote(backup_name) +
                  " is back under its name");
}

}  // namespace tambrel::cleaning
