#pragma once

#include "platform/FileSystem.h"

namespace tambrel {

// The file functions over the POSIX calls of Linux. Renames use
// renameat2(RENAME_NOREPLACE), and link() plus unlink() where the file system
// refuses that flag; never plain rename(), which replaces, except to put a
// staged file over the name it was written for. Files written here are
// staged under ".tambrel-XXXXXX" beside their final name.
class PosixFileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& name) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status ReadFile(const std::string& name, std::string* contents) override;
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  Status Identify(const std::string& name, FileIdentity* identity) override;
  Status MakeWritable(const std::string& name) override;
  // Linux reserves no names; fails as a call making `name` would (File name
  // too long) past the folder's limits for a name and for a path.
  Status CheckName(const std::string& name) override;
  Status SyncFolderOf(const std::string& name) override;
  Status FullPath(const std::string& name, std::string* path) override;
  Status ExecutablePath(std::string* path) override;
};

// The rename used where the file system refuses RENAME_NOREPLACE: a hard link
// under the new name, then removal of the old one. Like RenameFile it never
// replaces an existing entry. Exposed so that tests reach it on any system.
Status RenameByLinking(const std::string& from, const std::string& to);

}  // namespace tambrel
