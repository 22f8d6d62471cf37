#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/FileSystemWrapper.h"

namespace tambrel {

// Tries again the calls that another program's hold on a file can refuse for
// a moment. On Windows a scanner or an indexer opens a freshly written file
// for a few milliseconds, and a rename, replace or delete of it then fails
// with a sharing violation or "access denied" (Status::IsTransient); a try a
// moment later passes. Renames, deletes, copies, permission changes and the
// Close() of a written file (which replaces) are retried with a growing
// pause, for about two seconds in all. Past that bound the call fails with
// the last refusal, its reason naming the cause. Every other call, and every
// other failure, passes through at once. Where no call is ever refused so
// (Linux), it changes nothing.
class RetryingFileSystem final : public FileSystemWrapper {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  // The usual bound; `sleep` lets tests count the pauses instead of waiting.
  explicit RetryingFileSystem(FileSystem& target,
                              std::chrono::milliseconds bound = kUsualBound,
                              Sleep sleep = nullptr);

  static constexpr std::chrono::milliseconds kUsualBound{2000};

  Status RenameFile(const std::string& from, const std::string& to) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status MakeWritable(const std::string& name) override;
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  // Passed on as it is, so that the bytes are the file system's own (a
  // mapping where it makes one), not a copy read through ReadFile.
  Status ReadSharedFile(const std::string& name, SharedBytes* contents) override {
    return target().ReadSharedFile(name, contents);
  }

  // Runs `call` until it succeeds, fails for good, or the bound has passed.
  Status Retry(const std::function<Status()>& call) const;

 private:
  std::chrono::milliseconds bound_;
  Sleep sleep_;
};

}  // namespace tambrel
