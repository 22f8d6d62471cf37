#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace tambrel {

// A file system that reads through to another and keeps every change in
// memory: renames, copies, deletes and written files happen only here, and
// the files below are only ever read. A dry run of a clean runs the real
// clean on one of these, so it meets the same steps, checks and messages,
// and leaves behind, in memory, exactly the bytes the clean would write.
//
// Names are told apart as the strings given, as the clean uses them: two
// spellings of one file ("a" and "./a") are two names here. A name is taken
// when anything stands under it, here or below (a folder, a link to nowhere
// or a FIFO as well as a file), and every name a change makes is checked
// against the system's limits first (FileSystem::CheckName of the file
// system below), so those fail as the real calls would. What the disk itself
// would refuse (a full disk, a folder without write rights) cannot be
// foreseen: every other change succeeds.
class OverlayFileSystem final : public FileSystem {
 public:
  explicit OverlayFileSystem(FileSystem& below) : below_(below) {}
  OverlayFileSystem(const OverlayFileSystem&) = delete;
  OverlayFileSystem& operator=(const OverlayFileSystem&) = delete;

  // The bytes a change left under `name` (a written file or a copy), or
  // nothing when the name still shows a file below, or no file at all.
  std::optional<std::string_view> ChangedBytes(const std::string& name) const;

  // Drops the bytes held under `name`, which still shows a file of the same
  // size and identity; reading it fails from then on. For a run of many
  // files, each is let go once nothing later needs its bytes. A drop asked
  // for the next file opened under `name` (DropBytesWrittenTo) ends too.
  void ReleaseBytes(const std::string& name);

  // The file being written under `name`, or when none is, the next one
  // opened under it, keeps only its size and identity from here on: what it
  // holds is dropped, the rest is counted, and once closed it stands as
  // ReleaseBytes leaves a file. Files opened after that one are not
  // touched. For a rehearsal whose written records are followed as they are
  // written (a file written in pieces is opened with its first piece), so
  // that the would-be file is never held whole. A file must be closed or
  // gone before the overlay is.
  void DropBytesWrittenTo(const std::string& name);

  // Reads the file `name` below once and keeps its bytes: every later read
  // of it, under this name or one it is renamed to, gets those bytes
  // (ReadSharedFile: the very bytes, no copy), and it keeps the identity it
  // has below. For many rehearsals over one file. Fails as ReadFile does,
  // holding nothing.
  Status HoldFile(const std::string& name);

  bool FileExists(const std::string& name) override;
  // Fails with kNotFound when `from` shows no file, as CheckName fails for
  // `to`, and with kAlreadyExists when `to` is taken.
  Status RenameFile(const std::string& from, const std::string& to) override;
  // Reads all of `from` (so an unreadable source fails as a real copy
  // would) and keeps the bytes under `to`.
  Status CopyFile(const std::string& from, const std::string& to) override;
  // Succeeds when both names show a file; nothing else to keep.
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status ReadFile(const std::string& name, std::string* contents) override;
  // Bytes held here are shared, not copied.
  Status ReadSharedFile(const std::string& name, SharedBytes* contents) override;
  // The file's bytes go to memory and stand under `name` once it closes; no
  // staged file is made.
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  // A file below keeps the identity it has there; one held here gets a
  // number of its own for each write.
  Status Identify(const std::string& name, FileIdentity* identity) override;
  // A name the rehearsal changed is spelled as it was given; one it did not
  // is the lower file system's to spell.
  Status StoredName(const std::string& name, std::string* stored) override;
  // Succeeds when the name shows a file; nothing else to keep.
  Status MakeWritable(const std::string& name) override;
  Status CheckName(const std::string& name) override;
  Status SyncFolderOf(const std::string& name) override;
  Status FullPath(const std::string& name, std::string* path) override;
  Status ExecutablePath(std::string* path) override;
  // The lock below, taken for real: a rehearsal excludes a clean of the
  // same name as the clean it rehearses would.
  Status LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) override;

 private:
  class MemoryFile;

  // What a name shows after the changes: a file below (under that name or
  // another, after a rename), bytes held here, or nothing.
  struct Entry {
    enum class Kind { kBelow, kBytes, kNothing } kind = Kind::kNothing;
    std::string below_name;  // kBelow
    // kBelow: the bytes HoldFile read, or null; kBytes: see below.
    SharedBytes bytes;                         // kBytes; shared, so a rename copies nothing;
                                               // null once released
    size_t size = 0;                           // kBytes
    uint64_t serial = 0;                       // kBytes: tells one write from another
  };

  Entry Resolve(const std::string& name) const;
  // Where a read of `name` finds its bytes: held here (`*held` set), or in
  // the file below named `*below_name` (`*held` null); else why none.
  Status FindForReading(const std::string& name, SharedBytes* held, std::string* below_name) const;
  // Ok when nothing stands under `name`; kAlreadyExists when anything does;
  // the error of the file system below when it cannot tell.
  Status Free(const std::string& name);
  bool Shows(const Entry& entry);

  FileSystem& below_;
  std::map<std::string, Entry> changed_;
  std::multimap<std::string, MemoryFile*> being_written_;  // open, not yet closed
  std::set<std::string> to_drop_;  // DropBytesWrittenTo, for the next file opened
  uint64_t last_serial_ = 0;
};

}  // namespace tambrel
