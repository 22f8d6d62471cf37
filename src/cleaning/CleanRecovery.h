#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// What the next attempt on a name did with the journal of a clean that was
// killed on the way (CleanJournal.h).
struct Recovery {
  enum class Result {
    kNone,        // no journal: nothing to do
    kDropped,     // the clean had finished, had not moved the file yet (or
                  // had put it back), or left nothing under either name: only
                  // the journal and the clean's leftovers went
    kRolledBack,  // the backup, proven to be the original, is back under the name
    kInDoubt,     // nothing moved: the journal could not be read, or proves
                  // nothing the clean could act on
  };
  Result result = Result::kNone;
  // What was done or found, in a line for the command-line tools, and the
  // same as a rehearsal tells it ("would roll back ..."): on an overlay (a
  // dry run) nothing below has moved.
  std::string note;
  std::string foretold;
  // kInDoubt: the message the window shows, saying where the data is and
  // what the user can do next.
  std::string message;
  // kInDoubt: the name that holds the user's data, when one does.
  std::string data_name;
};

// Acts on the journal of `file_name`, if there is one, before anything else
// touches that name. The caller holds the name's lock (CleanLock.h), so the
// journal is never a live clean's. With F the name and B its backup name:
// - Only "not found" means there is no journal. A journal that stands but
//   cannot be read, is damaged, is larger than a journal can be, or records
//   another file's names is in doubt.
// - One file under both F and B (a rename by link and unlink cut short):
//   B, the extra name, goes first.
// - F holds the cleaned file the journal names (by identity, or by size
//   and hash once copied or touched): it gets B's permissions; dropped.
// - F is the original (the same entry, whatever was written to it since, or
//   its bytes): dropped.
// - No B, and nothing of the clean under F (F missing, or a file the clean
//   did not write): dropped, and the clean goes on with F as it now is.
// - B is the original (the same entry unchanged, or its bytes), and F holds
//   nothing or only the template's copy: the copy is deleted and B renamed
//   back; rolled back.
// - B is the moved entry written to since: in doubt, the message says the
//   data, changed since, is in B.
// - Otherwise, and whenever a step fails, nothing else moves: the journal
//   stays, and the message says where the data is.
// With the journal go the staged files it names (a copy or a cleaned file
// cut short), never anything else. Raises nothing.
Recovery RecoverInterruptedClean(FileSystem& fs, const std::string& file_name);

}  // namespace tambrel::cleaning
