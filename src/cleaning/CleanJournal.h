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
struct CleanJournal {
  std::string file;
  std::string backup;
  uint64_t original_size = 0;
  uint64_t original_hash = 0;
  uint64_t template_size = 0;
  uint64_t template_hash = 0;
  std::string template_stage;  // the staged file of the template's copy
  std::string cleaned_stage;   // the staged file of the cleaned file
  // Set just before the cleaned file takes the name.
  std::optional<FileIdentity> cleaned;
};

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
// clean (kAlreadyExists when a journal stands), kReplace updates it.
Status WriteJournal(FileSystem& fs, const std::string& file_name, const CleanJournal& journal,
                    FileSystem::CreateMode mode);

// Reads the journal of `file_name`: kNotFound when there is none,
// kInvalidArgument when it cannot be read as one.
Status ReadJournal(FileSystem& fs, const std::string& file_name, CleanJournal* journal);

// Removes the journal of `file_name`, and a staged journal a kill left
// behind, then flushes the folder. A missing journal is no failure.
Status RemoveJournal(FileSystem& fs, const std::string& file_name);

// The folder part of `file_name` (up to and including its last separator;
// empty for a bare name) joined to the base name `base`.
std::string Beside(const std::string& file_name, const std::string& base);

// The last part of `file_name`.
std::string BaseName(const std::string& file_name);

// A new staged-file name for a clean: ".tambrel-" and 16 random hexadecimal
// digits.
std::string NewStagedName();

}  // namespace tambrel::cleaning
