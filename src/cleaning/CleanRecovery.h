#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// What the next attempt on a name did with the journal of a clean that was
// killed on the way (CleanJournal.h).
struct Recovery {
  enum class Result {
    kNone,        // no journal: nothing to do
    kDropped,     // the clean had finished, or had not moved the file yet (or
                  // had put it back): only the journal and leftovers went
    kRolledBack,  // the backup, proven to be the original, is back under the name
    kInDoubt,     // nothing the journal proves is the clean's own: nothing moved
  };
  Result result = Result::kNone;
  // What was done or found, in a line for the command-line tools.
  std::string note;
  // kInDoubt: the message the window shows, saying where the data is.
  std::string message;
  // kInDoubt: the name that holds the original bytes, when one does.
  std::string data_name;
};

// Acts on the journal of `file_name`, if there is one, before anything else
// touches that name:
// - When the name holds the cleaned file the journal names (the clean had
//   finished), it gets the backup's permissions, and the journal goes.
// - When the name holds the original bytes (the clean never moved them, or
//   put them back), the journal goes.
// - When the backup holds the original bytes, and the name holds nothing or
//   only the template's copy, the copy is deleted and the backup renamed
//   back; then the journal goes.
// - Otherwise, and whenever a step fails, nothing else moves: the journal
//   stays, and the message says where the data is.
// With the journal go the staged files it names (a copy or a cleaned file
// cut short), never anything else. Raises nothing.
Recovery RecoverInterruptedClean(FileSystem& fs, const std::string& file_name);

// Deletes the clean's own file `standing` (its identity) under `name`. It is
// first moved aside, to the staged name `aside` the journal records, and
// deleted only if what moved is that file, so a file another program puts
// under the name at any moment is never deleted: that one goes back under
// the name, and kChanged is returned. `*leftover` tells that the file moved
// aside stayed there (it could not be deleted, or not be put back).
Status RemoveOwnFile(FileSystem& fs, const std::string& name, const FileIdentity& standing,
                     const std::string& aside, bool* leftover);

}  // namespace tambrel::cleaning
