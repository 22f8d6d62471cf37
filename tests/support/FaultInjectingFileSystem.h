#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace tambrel::testing {

// A FileSystem that passes every call to a real one and can make the Nth call
// fail. Every call counts, the calls on files it opened (Append, Sync, Close)
// included. A failed call does nothing to the files and reports "Injected
// fault"; a failed FileExists answers false, as for unreadable attributes.
class FaultInjectingFileSystem final : public FileSystem {
 public:
  enum class Mode {
    kTransient,   // only call N fails
    kPersistent,  // call N and every call after it fail
  };

  explicit FaultInjectingFileSystem(FileSystem& target) : target_(target) {}

  // Makes call `n` (counted from 1 since construction or Reset) fail.
  void FailAt(int n, Mode mode) {
    fail_at_ = n;
    mode_ = mode;
  }
  // Forgets the fault and starts counting from zero again.
  void Reset() {
    calls_ = 0;
    fail_at_ = 0;
    faults_fired_ = 0;
  }
  int calls() const { return calls_; }
  // Makes ExecutablePath answer `path` (still counted as a call), so that a
  // test can put its own template folder beside a pretend executable.
  void SetExecutablePath(std::string path) { executable_path_ = std::move(path); }
  int faults_fired() const { return faults_fired_; }
  // Runs `hook` with the call's name ("RenameFile", "Append", ...) at the
  // start of every call, before the call counts: a test can change the
  // folder under the clean's feet, or make a stop request, at a chosen step.
  void OnEveryCall(std::function<void(std::string_view call)> hook) { hook_ = std::move(hook); }

  bool FileExists(const std::string& name) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status ReadFile(const std::string& name, std::string* contents) override;
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  Status Identify(const std::string& name, FileIdentity* identity) override;
  Status StoredName(const std::string& name, std::string* stored) override;
  Status MakeWritable(const std::string& name) override;
  Status CheckName(const std::string& name) override;
  Status SyncFolderOf(const std::string& name) override;
  Status FullPath(const std::string& name, std::string* path) override;
  Status ExecutablePath(std::string* path) override;
  Status LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) override;

  // Runs the hook, counts one call and tells whether it must fail. Public
  // for the files that this file system hands out.
  bool NextCallFails(std::string_view call);

 private:
  FileSystem& target_;
  int calls_ = 0;
  int fail_at_ = 0;
  Mode mode_ = Mode::kTransient;
  int faults_fired_ = 0;
  std::string executable_path_;
  std::function<void(std::string_view)> hook_;
};

}  // namespace tambrel::testing
