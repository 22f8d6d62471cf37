#pragma once

#include "platform/FileSystem.h"

namespace tambrel {

// The file functions over the POSIX calls of Linux. Renames use
// renameat2(RENAME_NOREPLACE), and link() plus unlink() where the file system
// refuses that flag; never plain rename(), which replaces, except to put a
// staged file over the name it was written for. A staged file that may
// replace only a given entry is exchanged with it (RENAME_EXCHANGE) and
// exchanged back when another entry came out; only where the file system
// refuses the exchange is that a check and then rename(). Files written here
// are staged under ".tambrel-XXXXXX" beside their final name.
class PosixFileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& name) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status ReadFile(const std::string& name, std::string* contents) override;
  // A file of a megabyte or more is mapped under a read lease where it can
  // be (PosixMappedBytes.h): its bytes stay what they were when read, with
  // no copy made unless another program opens it for writing meanwhile.
  // Else, and for smaller files, it is read as ReadFile reads it.
  Status ReadSharedFile(const std::string& name, SharedBytes* contents) override;
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  Status Identify(const std::string& name, FileIdentity* identity) override;
  // Lists the folder when need be: a case-folding file system (a casefold
  // folder, a Windows share) answers to a spelling it does not hold.
  Status StoredName(const std::string& name, std::string* stored) override;
  Status MakeWritable(const std::string& name) override;
  // Linux reserves no names; fails as a call making `name` would (File name
  // too long) past the folder's limits for a name and for a path.
  Status CheckName(const std::string& name) override;
  Status SyncFolderOf(const std::string& name) override;
  Status FullPath(const std::string& name, std::string* path) override;
  Status ExecutablePath(std::string* path) override;
  Status LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) override;
};

// The rename used where the file system refuses RENAME_NOREPLACE: a hard link
// under the new name, then removal of the old one. Like RenameFile it never
// replaces an existing entry (kAlreadyExists), with one exception that
// replaces nothing: where `to` is already a second name of the file `from`
// names (the same device and inode, as a kill between the link and the
// removal leaves it), the link counts as made and only `from` is removed.
// When the removal fails, `to` is removed again and `from` alone names the
// file. Exposed so that tests reach it on any system.
Status RenameByLinking(const std::string& from, const std::string& to);

}  // namespace tambrel
