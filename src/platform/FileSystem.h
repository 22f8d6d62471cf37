#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/SharedBytes.h"
#include "base/Status.h"

namespace tambrel {

// What tells one file from any other, and from a later state of itself: the
// device and the file's number on it (inode, or volume serial and file
// index), its size and the time of its last write. Renaming a file within
// its folder and changing its permissions keep it; writing to it changes it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // in the system's own units and epoch
  bool operator==(const FileIdentity&) const = default;
};

// A file opened for writing by FileSystem::NewWritableFile. Destroying it
// without Close() removes what was written and leaves the name as it was.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Appends all of `data`; on failure the file may hold part of it.
  virtual Status Append(std::string_view data) = 0;
  // The same for a string the caller gives up: a file that keeps its bytes
  // in memory may take the string itself rather than copy it (it is then
  // left empty); any other file appends it as Append does, leaving it as it
  // was.
  virtual Status AppendTaking(std::string&& data) { return Append(data); }
  // Flushes what was appended to the storage device.
  virtual Status Sync() = 0;
  // The identity the file will have under its name once closed: call it
  // after the last Append; Close() keeps it.
  virtual Status Identify(FileIdentity* identity) = 0;
  // Closes the file and puts it under the name it was made for (see
  // FileSystem::NewWritableFile); later calls fail. On failure the name
  // holds what it held before. A failure that may pass a moment later
  // (Status::IsTransient) keeps what was written, and Close() may be called
  // again; after any other failure the written file is gone.
  virtual Status Close() = 0;
};

// An exclusive lock FileSystem::LockFile took. It holds until destroyed;
// destroying it removes the lock file while the lock is still held, so a
// waiting holder never locks a file that no longer has the name.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The file functions the program relies on. The core receives one of these
// and never reaches the file system any other way, so tests can wrap it and
// make any call fail. Names are passed through as given: no trimming, quoting
// or expansion; a relative name is resolved against the current folder.
// Every failed call reports the system's text for the error and leaves the
// files as the comment says.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True only when `name` denotes an existing entry that is not a folder
  // (links are followed, so a dangling one is false). False for an empty
  // name and whenever the entry's attributes cannot be read.
  virtual bool FileExists(const std::string& name) = 0;

  // Renames `from` to `to`. Never replaces: when an entry already stands
  // under `to` it fails with kAlreadyExists and both entries keep their
  // names and bytes. On any failure `from` keeps its name.
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;

  // Copies the bytes of `from` to `to`, replacing a file that stands under
  // `to`, and flushes the copy to the storage device. `from` must be a
  // regular file (a FIFO or a device fails at once, before `to` is touched).
  // The copy is made under a new name in the folder of `to` and renamed over
  // `to` only when whole, so an entry put under `to` meanwhile (a link
  // included) is replaced, never written through. A replaced regular file
  // hands its permissions and owner on; a new file gets the usual ones. On
  // failure `to` is as it was (or, after a crash, a stray temporary file
  // may remain beside it); `from` is only read. Where anything but a
  // regular file is replaced, the copy stays readable by this user only.
  virtual Status CopyFile(const std::string& from, const std::string& to) = 0;

  // Gives the file `to` the permission bits of the file `from`, and its
  // owner and group where this process may set them (elsewhere `to` keeps
  // its own). `to` must be a regular file, not a link. `from` is unchanged;
  // on failure `to` may have the new owner but not yet the new permissions.
  virtual Status CopyPermissions(const std::string& from, const std::string& to) = 0;

  // Deletes the file `name`. Fails on a folder or a missing entry.
  virtual Status DeleteFile(const std::string& name) = 0;

  // Reads the whole content of the file `name` into `*contents`. Fails with
  // kNotFound when nothing stands under `name`, and at once, without reading,
  // when it is not a regular file (a folder, a FIFO, a device, a socket);
  // `*contents` is then empty.
  virtual Status ReadFile(const std::string& name, std::string* contents) = 0;

  // ReadFile into bytes that can be shared and are never changed: a file
  // system that holds the file in memory hands out the bytes it holds, with
  // no copy. The default reads through ReadFile, so a file system that
  // overrides only ReadFile (to inject a fault, say) is read the same way
  // both ways. On failure `*contents` is null.
  virtual Status ReadSharedFile(const std::string& name, SharedBytes* contents);

  enum class CreateMode {
    kReplace,       // any entry of that name is replaced when the file closes
    kMustNotExist,  // fails with kAlreadyExists when an entry has the name
  };

  // How NewWritableFile writes; a CreateMode alone gives the usual options.
  struct WriteOptions {
    WriteOptions(CreateMode create_mode) : mode(create_mode) {}  // NOLINT: implicit on purpose
    CreateMode mode;
    // The name of the staged file in the folder of the final name, chosen by
    // the caller so that it can record it before the file exists; it is
    // created exclusively (kAlreadyExists when taken). Empty: a unique name
    // of the file system's choosing.
    std::string staged_name;
    // With kReplace: Close() replaces only an entry of exactly this identity,
    // and fails with kChanged (removing the written file, leaving the entry
    // alone) when another entry, or none, stands under the name.
    std::optional<FileIdentity> replace_only;
  };

  // Starts writing a file that will stand under `name`. What is appended
  // goes to a new file in the same folder (see WriteOptions), created
  // without following links and readable by this user only; Close() renames
  // it over `name` (with kMustNotExist, only where no entry stands, links
  // included).
  // So no entry put under `name` meanwhile can redirect the bytes, and a
  // crash leaves `name` as it was. A replaced regular file hands its
  // permissions and owner on; a new file gets the usual ones; where a link
  // or any other entry is replaced, the file stays private. On failure
  // `*file` is null and nothing under `name` was touched; a file destroyed
  // without a successful Close() removes what it wrote.
  virtual Status NewWritableFile(const std::string& name, const WriteOptions& options,
                                 std::unique_ptr<WritableFile>* file) = 0;

  // The identity of the entry under `name` itself (a link is not followed).
  // kNotFound when nothing stands there.
  virtual Status Identify(const std::string& name, FileIdentity* identity) = 0;

  // `name` with its last part spelled as the folder holds the entry it
  // reaches: on a system that matches names without regard to case (or
  // through a Windows short name) the typed spelling may differ from the
  // stored one, and names made from it (a backup, a new file) should take
  // the stored one. `name` itself when the folder holds that exact
  // spelling. kNotFound when nothing stands there; `*stored` is then
  // unchanged. Looks only; the folder may change right after.
  virtual Status StoredName(const std::string& name, std::string* stored) = 0;

  // Makes the file `name` writable when it is read-only (Windows' attribute;
  // elsewhere, no write permission for anyone: its owner gets write
  // permission), so that it can be replaced and deleted; any other file is
  // left as it is. A link is not followed.
  virtual Status MakeWritable(const std::string& name) = 0;

  // Fails with kInvalidArgument and the reason when the system reserves the
  // last part of `name` (on Windows: device names such as CON, NUL, COM1 or
  // LPT1, with or without an extension, and names ending in a dot or a
  // blank), where a file call would reach something other than that file.
  // Looks at the name only.
  virtual Status CheckName(const std::string& name) = 0;

  // Flushes the folder that holds `name`, so that a file created, renamed or
  // deleted there survives a power loss.
  virtual Status SyncFolderOf(const std::string& name) = 0;

  // The full path of `name`: unchanged when it is already absolute, else
  // joined to the current folder. The entry need not exist.
  virtual Status FullPath(const std::string& name, std::string* path) = 0;

  // The full path of the running executable.
  virtual Status ExecutablePath(std::string* path) = 0;

  // Takes the exclusive lock of the lock file `name`, creating it where
  // nothing stands (never through a link); it does not wait. Every lock on
  // one name excludes every other, in this process (another call, another
  // thread) and in other processes, also those of other machines on a
  // network share where the share passes locks on; a process that ends,
  // killed too, lets its locks go. Fails with kInUse when another holder
  // has it, and with the system's reason when the file cannot be made or
  // opened (kNotFound: the folder does not exist); `*lock` is then null.
  // A lock file is never left behind by a holder that let go normally.
  virtual Status LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) = 0;
};

}  // namespace tambrel
