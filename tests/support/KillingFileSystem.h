#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystemWrapper.h"

namespace tambrel::testing {

// The exit code of a process that KillingFileSystem ended on Windows, where
// TerminateProcess gives one (on POSIX systems SIGKILL ends it instead).
inline constexpr int kKilledExitCode = 137;

enum class KillWhen { kBeforeCall, kAfterCall };

struct KillPoint {
  int call = 0;  // counted from 1; 0 never comes
  KillWhen when = KillWhen::kBeforeCall;
};

// A FileSystem that passes every call on and ends its own process at once,
// as power loss or End task would (SIGKILL; TerminateProcess on Windows),
// at one chosen call: before passing it on or once it has returned. The
// calls on the files it hands out (Append, Sync, Identify, Close) count
// too. It keeps the name of every call, in order.
class KillingFileSystem final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  void KillAt(KillPoint point) { kill_at_ = point; }
  // Runs `pause` just before call `call` (counted as KillAt counts) is
  // passed on, and then goes on: a moment between two steps stretched, for
  // a second process to act in.
  void PauseBefore(int call, std::function<void()> pause) {
    pause_at_ = call;
    pause_ = std::move(pause);
  }
  const std::vector<std::string>& calls() const { return calls_; }

  // Makes one counted call: `forward` is what reaches the target.
  template <typename Forward>
  auto Call(const char* name, Forward forward) {
    calls_.emplace_back(name);
    const int n = static_cast<int>(calls_.size());
    if (n == kill_at_.call && kill_at_.when == KillWhen::kBeforeCall) Die();
    if (n == pause_at_ && pause_) pause_();
    auto result = forward();
    if (n == kill_at_.call && kill_at_.when == KillWhen::kAfterCall) Die();
    return result;
  }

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

 private:
  [[noreturn]] static void Die();

  KillPoint kill_at_;
  int pause_at_ = 0;
  std::function<void()> pause_;
  std::vector<std::string> calls_;
};

}  // namespace tambrel::testing
