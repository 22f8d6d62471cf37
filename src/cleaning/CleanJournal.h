#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Status.h"
#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// The record a clean keeps beside the user's file while it runs, so that a
// clean killed on the way (power loss, End task, SIGKILL) can be rolled back
// by the next attempt on that name. It is written and flushed before the
// file is moved, updated once before the cleaned file takes the name, and
// removed once the clean has ended, cleaned or restored. It holds what
// proves which files are the clean's own: the original's size and hash,
// the template's, the names of the staged files the clean writes, and the
// identity of the cleaned file. Names are base names in the file's folder.
// A journal is only read or written by the holder of the name's lock
// (CleanLock.h).
struct CleanJournal {
  std::string file;
  std::string backup;
  uint64_t original_size = 0;
  uint64_t original_hash = 0;
  // The entry under the name before it was moved aside, a link itself and
  // not what it names: the backup is that entry, whatever it points to. Not
  // in journals of earlier versions.
  std::optional<FileIdentity> original_entry;
  uint64_t template_size = 0;
  uint64_t template_hash = 0;
  std::string template_stage;  // the staged file of the template's copy
  std::string cleaned_stage;   // the staged file of the cleaned file
  // Set just before the cleaned file takes the name, with the hash of its
  // bytes, which still tell it once it is copied or touched.
  std::optional<FileIdentity> cleaned;
  std::optional<uint64_t> cleaned_hash;
};

// The largest journal that is read: a journal holds a few names and
// numbers, so anything larger is damaged and is not read whole.
inline constexpr uint64_t kMaxJournalBytes = 16 * 1024;

// The journal's name for a file name: the whole name followed by
// ".tambrel-journal", beside the file.
std::string JournalName(const std::string& file_name);

// The text of a journal, and back. The text ends in a hash of all before
// it, so a damaged journal is refused (kInvalidArgument, with the reason)
// rather than misread.
std::string EncodeJournal(const CleanJournal& journal);
Status DecodeJournal(std::string_view text, CleanJournal* journal);

// The name the journal is staged under while it is written, beside it.
std::string StagedJournalName(const std::string& file_name);

// Writes the journal of `file_name` whole and flushes it and its folder:
// staged under a name of its own beside it and renamed into place, so that
// the journal under its name is always whole. `mode` kMustNotExist starts a
// clean (kAlreadyExists when a journal stands), kReplace updates it. The
// staged name is StagedJournalName, so that one a kill left is known and
// removed; where such a leftover cannot be removed (a folder that keeps
// names), a unique name is used instead, and the leftover stays.
Status WriteJournal(FileSystem& fs, const std::string& file_name, const CleanJournal& journal,
                    FileSystem::CreateMode mode);

// Reads the journal of `file_name`. kNotFound only when no entry stands
// under the journal's name; kInvalidArgument when what stands there is not
// a whole journal (damaged, or larger than kMaxJournalBytes, which is not
// read); any other failure (a folder, a FIFO or a link to nothing under
// the name, a file this user may not read, one another program holds)
// with kIOError or the system's code, and the reason: the journal may then
// stand for a killed clean, which is in doubt, never "no journal".
Status ReadJournal(FileSystem& fs, const std::string& file_name, CleanJournal* journal);

// Removes the journal of `file_name`, and a staged journal a kill left
// behind, then flushes the folder. A missing journal is no failure.
Status RemoveJournal(FileSystem& fs, const std::string& file_name);

// The folder part of `file_name` (up to and including its last separator;
// empty for a bare name) joined to the base name `base`.
std::string Beside(const std::string& file_name, const std::string& base);

// The last part of `file_name`.
std::string BaseName(const std::string& file_name);

// A new staged-file name for a clean: ".tambrel-" and 16 random lower-case
// hexadecimal digits.
std::string NewStagedName();

// True for a name NewStagedName makes, and no other.
bool IsStagedName(std::string_view name);

}  // namespace tambrel::cleaning
