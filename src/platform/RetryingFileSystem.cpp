/*
 * Wraps another file system and sends its refusable calls through Retry(), which repeats a call
 * while its status is transient and sleeps between tries. A file opened for writing comes back
 * inside a wrapper whose Close() takes the same loop, since that is where a finished file can be
 * refused. The loop keeps its counters in locals, so calls share only the bound and the sleep
 * function.
 */
#include "platform/RetryingFileSystem.h"

#include <algorithm>
#include <thread>

namespace tambrel {
namespace {

// Pauses double from the first to the longest: 5, 10, 20, 40, 80, 160, then 250 ms each. With a
// bound of 2000 ms that makes thirteen pauses, the last cut to 185 ms, and fourteen tries.
constexpr std::chrono::milliseconds kFirstPause{5};
constexpr std::chrono::milliseconds kLongestPause{250};

// The last refusal, its reason saying what the pauses of `bound` could not
// outlast.
Status GaveUp(const Status& refusal, std::chrono::milliseconds bound) {
  // An in-use refusal keeps its code for callers that test it; any other transient one ends as
  // AccessDenied.
  if (refusal.code() == Status::Code::kInUse) {
    return Status::InUse("the file is in use by another program (" + refusal.message() + ")");
  }
  return Status::AccessDenied(refusal.message() + " (still refused after " +
                              std::to_string(bound.count()) +
                              " ms: another program may be using the file, or it is read-only)");
}

// Keeps a reference to the file system for its bound and sleep, so that object must outlive every
// file it opened.
class RetryingWritableFile final : public WritableFileWrapper {
 public:
  RetryingWritableFile(const RetryingFileSystem& fs, std::unique_ptr<WritableFile> target)
      : WritableFileWrapper(std::move(target)), fs_(fs) {}

  Status Close() override {
    return fs_.Retry([&] { return WritableFileWrapper::Close(); });
  }

 private:
  const RetryingFileSystem& fs_;
};

}  // namespace

RetryingFileSystem::RetryingFileSystem(FileSystem& target, std::chrono::milliseconds bound,
                                       Sleep sleep)
    : FileSystemWrapper(target), bound_(bound), sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

Status RetryingFileSystem::Retry(const std::function<Status()>& call) const {
  std::chrono::milliseconds waited{0};
  std::chrono::milliseconds pause = kFirstPause;
  for (;;) {
    Status status = call();
    if (!status.IsTransient()) return status;
    // Tested after the call, so even a zero bound gives one try, and the last pause is followed by
    // another. Only pauses count towards the bound, not time spent inside `call`.
    if (waited >= bound_) return GaveUp(status, bound_);
    const std::chrono::milliseconds next = std::min(pause, bound_ - waited);
    sleep_(next);
    waited += next;
    pause = std::min(pause * 2, kLongestPause);
  }
}

Status RetryingFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return Retry([&] { return FileSystemWrapper::RenameFile(from, to); });
}

Status RetryingFileSystem::CopyFile(const std::string& from, const std::string& to) {
  return Retry([&] { return FileSystemWrapper::CopyFile(from, to); });
}

Status RetryingFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  return Retry([&] { return FileSystemWrapper::CopyPermissions(from, to); });
}

Status RetryingFileSystem::DeleteFile(const std::string& name) {
  return Retry([&] { return FileSystemWrapper::DeleteFile(name); });
}

Status RetryingFileSystem::MakeWritable(const std::string& name) {
  return Retry([&] { return FileSystemWrapper::MakeWritable(name); });
}

Status RetryingFileSystem::NewWritableFile(const std::string& name, const WriteOptions& options,
                                           std::unique_ptr<WritableFile>* file) {
  file->reset();
  std::unique_ptr<WritableFile> target;
  Status status = FileSystemWrapper::NewWritableFile(name, options, &target);
  // Opening is tried once; only the later Close() is retried.
  if (status.ok()) *file = std::make_unique<RetryingWritableFile>(*this, std::move(target));
  return status;
}

}  // namespace tambrel
