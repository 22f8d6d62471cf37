#pragma once

#include "cleaning/CleanLock.h"
#include "cleaning/CleanMessages.h"
#include "cleaning/CleanPorts.h"
#include "cleaning/CleanRecovery.h"
#include "cleaning/RecordTransfer.h"
#include "dataset/ClientDataSet.h"
#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// Everything a clean works with. The datasets are the window's two, closed
// between cleans.
struct CleanContext {
  FileSystem& fs;
  MessageBoxOperation& message_box;
  DialogFileName& dialog;
  dataset::TClientDataSet& reading;
  dataset::TClientDataSet& writing;
  // Optional: where the record transfer stood when the clean ended, and
  // who is told of its progress (RecordTransfer.h).
  TransferPosition* position = nullptr;
  TransferObserver* observer = nullptr;
  // Whether the caller holds the name's lock already (as a tool does that
  // recovers and chooses the format under it before the clean), and how
  // long a clean that takes it waits for another run of the name.
  NameLocking locking = {};
};

// How a clean ended, beyond the one message it showed: what a caller that
// is not a window (the command-line tool, a log) can add for the user.
enum class CleanResult {
  kRefused,  // a check before the rename failed, another run holds the
             // name, or an interrupted clean's journal could not be acted
             // on: nothing was moved
  kCleaned,
  kFailed,   // a step failed: reading the file or the template, or writing
             // the journal (nothing moved then), or at or after the rename
  kStopped,  // a stop request ended it; no message was shown
};

struct CleanOutcome {
  CleanResult result = CleanResult::kRefused;
  // For kFailed: the step that failed ("moving ... aside as ...") and the
  // reason the system or the dataset gave. Empty otherwise.
  std::string failed_step;
  std::string reason;
  // For kFailed and kStopped after the rename: false when putting the file
  // back failed; the user's bytes are then whole under `data_name`, and
  // `restore_reason` says why the file name could not get them back.
  bool restored = true;
  std::string data_name;
  std::string restore_reason;
  // What was done first with the journal of an interrupted clean of this
  // name (see CleanRecovery.h); kNone when there was none.
  Recovery recovery;
};

// Cleans the file the inputs name with the template of the chosen format and
// reports the outcome in exactly one message box, except when a stop request
// (base/StopRequest.h) ends it: then it shows nothing. Raises nothing.
//
// With no format chosen, a format index without a row, a name the system
// reserves, or a name that denotes no file, it shows its message and
// touches nothing; a stop request pending at the start also touches
// nothing. Before the existence test it takes the name's lock (unless the
// context says it is held), waiting a moment for another run of the name
// to end, else refusing with the being-cleaned message; it holds the lock
// through its last file step and lets it go before its message is shown,
// so that a box waiting for the user holds up no other run. Then it acts on the journal an interrupted
// clean of this name left (RecoverInterruptedClean); when that cannot be
// done safely it shows where the data is and moves nothing. Otherwise it
// keeps the name as the dialog's file name, reads the file and the template
// (an unreadable one fails with nothing moved), writes and flushes its
// journal, renames the file to its backup name (never replacing what stands
// there: then it shows the backup-exists message and touches nothing),
// writes the template's copy where no file stands under the name, gives it
// the backup's permissions (writable until the end), and transfers the
// records; the cleaned file replaces the copy only while the copy is still
// the one written, and gets the backup's permissions, read-only included,
// once in place. The backup is only read, never written (the reading
// dataset is closed without writing). Success is shown only once the
// cleaned file and its folder are flushed and the backup is still the entry
// the clean moved aside; then the journal goes. A backup that another
// program moved or changed meanwhile is said as such, with the cleaned file
// left in place (it holds every record the backup held when read), and the
// journal goes: there is nothing left to roll back.
// On any failure or stop request after the rename both datasets are
// discarded without writing, the clean's own file under the name (the copy,
// or the cleaned file, and nothing else) is deleted, the backup is renamed
// back, the journal goes, and the failure message is shown (none for a
// stop). When the restore cannot be done (another program's file stands
// under the name, or a step fails), the user's data stays under the backup
// name, the journal stays for the next attempt, and the message and the
// outcome say where the data is.
CleanOutcome Clean(CleanContext& context, const CleanInputs& inputs);

}  // namespace tambrel::cleaning
