#pragma once

#include "platform/FileSystem.h"

namespace tambrel {

// The file functions over the wide (UTF-16) Win32 file calls. Names are UTF-8
// inside the program and converted for each call; a name that is not valid
// UTF-8, or holds a NUL character, fails with kInvalidArgument and touches
// nothing. Failures carry the system's message for the error (FormatMessage),
// "file not found" and "path not found" as kNotFound, "already exists" as
// kAlreadyExists.
//
// Where the contract of FileSystem speaks of POSIX things, this is what they
// are here:
// - Renames use MoveFileEx without MOVEFILE_REPLACE_EXISTING, so they never
//   replace an entry.
// - Written files (CopyFile, NewWritableFile) are staged under
//   ".tambrel-XXXXXXXXXXXXXXXX" in the folder of their final name, created
//   with CREATE_NEW (never opening what is already there), flushed with
//   FlushFileBuffers, then moved over the final name with
//   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH (kReplace) or moved
//   to it without replacing (kMustNotExist). A link put under the name is
//   replaced, never written through.
// - A written file that may replace only a given entry (replace_only) leaves
//   no moment between the check and the replace: the entry under the name is
//   opened with DELETE access, sharing only reading, so that while the
//   handle is open nobody else can rename, delete or write it; its identity
//   is checked through that handle (GetFileInformationByHandle), the handle
//   renames it aside to a staged name (FileRenameInfo, never replacing), the
//   written file moves to the emptied name without replacing, and the entry
//   moved aside is deleted through the handle (FileDispositionInfo). An
//   entry another program puts under the name while it is empty stays
//   there and fails the close with kChanged; the expected file then stays
//   under the staged name the message gives. An entry held open for writing
//   or without delete sharing, a read-only one and a folder keep the written
//   file for another try (kInUse, kAccessDenied), and the entry where it was.
// - "Permissions" are the file attributes read-only, hidden, system, archive
//   and not-content-indexed. A replaced regular file hands them on to the
//   new one; a new file, or one that replaces a link or other reparse point,
//   keeps the usual attributes. Access control lists and owners are not
//   copied: a written file gets those its folder passes on, as any new file
//   there does. Windows refuses to replace a read-only file (Wine does
//   not, except with replace_only, which refuses it itself): such a name
//   fails with the system's message and keeps its file.
// - Only files on disk count as regular files: a device (NUL, CON), a pipe or
//   a folder is refused at once when read or copied.
// - SyncFolderOf does nothing and succeeds: Windows has no flush of a folder,
//   and the moves into place are made with MOVEFILE_WRITE_THROUGH instead.
// - FullPath is GetFullPathName: it also folds "." and ".." and turns slashes
//   into backslashes.
// - A name too long for the classic path limit goes to the system as its
//   full path in the long-path form ("\\?\"), so long paths work whether or
//   not the system has long paths turned on.
// - A lock (LockFile) is a lock file opened without sharing (share mode 0)
//   and deleted on close (FILE_FLAG_DELETE_ON_CLOSE): every other open of
//   it fails with a sharing violation, from this process or another; on a
//   network share the file server enforces the share mode. It is created
//   with CREATE_NEW; a lock file that stands already is opened only when it
//   is a plain file, and as itself (FILE_FLAG_OPEN_REPARSE_POINT); anything
//   else is refused as not a regular file. The handle goes with the process
//   that holds it, killed too, and takes the file with it. A file whose
//   delete is pending (a holder letting go at that moment) refuses opens
//   with "access denied": that too is kInUse.
// - A sharing or lock violation fails with kInUse and "access denied" with
//   kAccessDenied: both may pass a moment later (a scanner holding a fresh
//   file); a written file's Close() that fails so may be tried again.
class WindowsFileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& name) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  // Gives `to` the attributes listed above of `from`; `to` must be a regular
  // file, not a link or other reparse point (refused, `to` unchanged). ACLs
  // and owners are left as they are.
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status ReadFile(const std::string& name, std::string* contents) override;
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  // The volume's serial number, the file index, the size and the time of
  // the last write.
  Status Identify(const std::string& name, FileIdentity* identity) override;
  // The folder's own spelling of the last part, as the system's listing
  // gives it: another case, or the long name behind a short one.
  Status StoredName(const std::string& name, std::string* stored) override;
  // Clears the read-only attribute of a plain file; a link or other reparse
  // point is left as it is.
  Status MakeWritable(const std::string& name) override;
  // Windows' reserved names (platform/PathRules.h).
  Status CheckName(const std::string& name) override;
  Status SyncFolderOf(const std::string& name) override;
  Status FullPath(const std::string& name, std::string* path) override;
  Status ExecutablePath(std::string* path) override;
  Status LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) override;
};

}  // namespace tambrel
