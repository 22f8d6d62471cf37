/*
 * Forwards file operations to a real file system, after asking NextCallFails whether this one must
 * fail. That method holds the one counter shared by the file system and the files it opens, so a
 * fault position refers to a single sequence of calls across them all. When a fault is due, the
 * target is not called and the method answers with the injected error, or with false from
 * FileExists. Opened files keep a reference to the file system that made them, so it must outlive
 * them.
 */
#include "support/FaultInjectingFileSystem.h"

namespace tambrel::testing {
namespace {

Status InjectedFault() { return Status::IOError("Injected fault"); }

class FaultInjectingWritableFile final : public WritableFile {
 public:
  FaultInjectingWritableFile(FaultInjectingFileSystem& fs, std::unique_ptr<WritableFile> target)
      : fs_(fs), target_(std::move(target)) {}

  Status Append(std::string_view data) override {
    // The conditional evaluates just one branch, so an injected failure writes none of the data,
    // not a part of it.
    return fs_.NextCallFails("Append") ? InjectedFault() : target_->Append(data);
  }
  Status Sync() override { return fs_.NextCallFails("Sync") ? InjectedFault() : target_->Sync(); }
  // Reports the same name as the file system's own Identify, so a hook cannot tell the two apart
  // by name.
  Status Identify(FileIdentity* identity) override {
    return fs_.NextCallFails("Identify") ? InjectedFault() : target_->Identify(identity);
  }
  // After an injected failure the target has not been asked to close; it stays owned by this
  // wrapper until the wrapper is destroyed.
  Status Close() override { return fs_.NextCallFails("Close") ? InjectedFault() : target_->Close(); }

 private:
  FaultInjectingFileSystem& fs_;
  std::unique_ptr<WritableFile> target_;
};

}  // namespace

bool FaultInjectingFileSystem::NextCallFails(std::string_view call) {
  // Running the hook before the count lets it call FailAt or Reset and affect this very call:
  // after a Reset here, this becomes call 1. A hook that uses this same file system comes back
  // into this method, so it needs its own guard against endless recursion.
  if (hook_) hook_(call);
  ++calls_;
  // With FailAt(3, ...), kTransient fails call 3 alone, and kPersistent fails calls 3, 4, 5 and
  // on. The test for fail_at_ > 0 matters because Reset leaves mode_ alone: in persistent mode, a
  // fail_at_ of 0 would otherwise fail every call.
  const bool fails =
      fail_at_ > 0 && (calls_ == fail_at_ || (mode_ == Mode::kPersistent && calls_ > fail_at_));
  if (fails) ++faults_fired_;
  return fails;
}

bool FaultInjectingFileSystem::FileExists(const std::string& name) {
  return NextCallFails("FileExists") ? false : target_.FileExists(name);
}

Status FaultInjectingFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return NextCallFails("RenameFile") ? InjectedFault() : target_.RenameFile(from, to);
}

Status FaultInjectingFileSystem::CopyFile(const std::string& from, const std::string& to) {
  return NextCallFails("CopyFile") ? InjectedFault() : target_.CopyFile(from, to);
}

Status FaultInjectingFileSystem::CopyPermissions(const std::string& from,
                                                 const std::string& to) {
  return NextCallFails("CopyPermissions") ? InjectedFault() : target_.CopyPermissions(from, to);
}

Status FaultInjectingFileSystem::DeleteFile(const std::string& name) {
  return NextCallFails("DeleteFile") ? InjectedFault() : target_.DeleteFile(name);
}

Status FaultInjectingFileSystem::ReadFile(const std::string& name, std::string* contents) {
  if (NextCallFails("ReadFile")) {
    // Drops whatever the caller's string held, so that old contents cannot pass for the result of
    // a failed read.
    contents->clear();
    return InjectedFault();
  }
  return target_.ReadFile(name, contents);
}

Status FaultInjectingFileSystem::NewWritableFile(const std::string& name,
                                                 const WriteOptions& options,
                                                 std::unique_ptr<WritableFile>* file) {
  // Cleared before anything can fail, so the caller holds no file after an injected error or a
  // real one.
  file->reset();
  if (NextCallFails("NewWritableFile")) return InjectedFault();
  std::unique_ptr<WritableFile> target;
  Status status = target_.NewWritableFile(name, options, &target);
  // The target goes through a local pointer so that the caller receives only the wrapped file;
  // calls on an unwrapped one would escape the count.
  if (status.ok()) *file = std::make_unique<FaultInjectingWritableFile>(*this, std::move(target));
  return status;
}

Status FaultInjectingFileSystem::Identify(const std::string& name, FileIdentity* identity) {
  return NextCallFails("Identify") ? InjectedFault() : target_.Identify(name, identity);
}

Status FaultInjectingFileSystem::StoredName(const std::string& name, std::string* stored) {
  return NextCallFails("StoredName") ? InjectedFault() : target_.StoredName(name, stored);
}

Status FaultInjectingFileSystem::MakeWritable(const std::string& name) {
  return NextCallFails("MakeWritable") ? InjectedFault() : target_.MakeWritable(name);
}

Status FaultInjectingFileSystem::CheckName(const std::string& name) {
  return NextCallFails("CheckName") ? InjectedFault() : target_.CheckName(name);
}

Status FaultInjectingFileSystem::SyncFolderOf(const std::string& name) {
  return NextCallFails("SyncFolderOf") ? InjectedFault() : target_.SyncFolderOf(name);
}

Status FaultInjectingFileSystem::FullPath(const std::string& name, std::string* path) {
  return NextCallFails("FullPath") ? InjectedFault() : target_.FullPath(name, path);
}

Status FaultInjectingFileSystem::LockFile(const std::string& name,
                                          std::unique_ptr<FileLock>* lock) {
  // Destroys any lock the caller already holds in `lock`, even when this call then fails. The new
  // lock is handed out unwrapped, so releasing it is not counted.
  lock->reset();
  return NextCallFails("LockFile") ? InjectedFault() : target_.LockFile(name, lock);
}

Status FaultInjectingFileSystem::ExecutablePath(std::string* path) {
  if (NextCallFails("ExecutablePath")) return InjectedFault();
  // The fault check comes first, so an injected failure wins over a path that was set. An empty
  // path means none was set.
  if (executable_path_.empty()) return target_.ExecutablePath(path);
  *path = executable_path_;
  return Status::Ok();
}

}  // namespace tambrel::testing
