/*
 * Forwards file system and open-file calls to a target object, so a layer can change single calls
 * by overriding them. Two methods are left to their base defaults: ReadSharedFile goes through the
 * virtual ReadFile, and AppendTaking through the virtual Append, so one override covers both
 * forms. The price is that a target's own way of avoiding a copy is not used.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace tambrel {

// A FileSystem that passes every call on to another one. Layers that change
// a few calls (retries, test faults, a stricter system's rules) derive from
// it and override only those.
class FileSystemWrapper : public FileSystem {
 public:
  // The target is borrowed, not owned: it must outlive this wrapper.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  FileSystem& target() const { return target_; }

  bool FileExists(const std::string& name) override { return target_.FileExists(name); }
  Status RenameFile(const std::string& from, const std::string& to) override {
    return target_.RenameFile(from, to);
  }
  Status CopyFile(const std::string& from, const std::string& to) override {
    return target_.CopyFile(from, to);
  }
  Status CopyPermissions(const std::string& from, const std::string& to) override {
    return target_.CopyPermissions(from, to);
  }
  Status DeleteFile(const std::string& name) override { return target_.DeleteFile(name); }
  Status ReadFile(const std::string& name, std::string* contents) override {
    return target_.ReadFile(name, contents);
  }
  // The file comes back as the target made it. A layer that changes writes, syncs or closes must
  // override this too and put the file in a WritableFileWrapper.
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override {
    return target_.NewWritableFile(name, options, file);
  }
  Status Identify(const std::string& name, FileIdentity* identity) override {
    return target_.Identify(name, identity);
  }
  Status StoredName(const std::string& name, std::string* stored) override {
    return target_.StoredName(name, stored);
  }
  Status MakeWritable(const std::string& name) override { return target_.MakeWritable(name); }
  Status CheckName(const std::string& name) override { return target_.CheckName(name); }
  Status SyncFolderOf(const std::string& name) override { return target_.SyncFolderOf(name); }
  Status FullPath(const std::string& name, std::string* path) override {
    return target_.FullPath(name, path);
  }
  Status ExecutablePath(std::string* path) override { return target_.ExecutablePath(path); }
  Status LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) override {
    return target_.LockFile(name, lock);
  }

 private:
  FileSystem& target_;
};

// A WritableFile that passes every call on to another one it owns.
class WritableFileWrapper : public WritableFile {
 public:
  // `target` must not be null, since the calls below dereference it unchecked.
  explicit WritableFileWrapper(std::unique_ptr<WritableFile> target)
      : target_(std::move(target)) {}

  WritableFile& target() const { return *target_; }

  Status Append(std::string_view data) override { return target_->Append(data); }
  Status Sync() override { return target_->Sync(); }
  Status Identify(FileIdentity* identity) override { return target_->Identify(identity); }
  // The target is kept after closing, so Close() can be repeated after a transient failure.
  Status Close() override { return target_->Close(); }

 private:
  // Destroying the wrapper destroys this file, which discards what was written if it was never
  // closed.
  std::unique_ptr<WritableFile> target_;
};

}  // namespace tambrel
