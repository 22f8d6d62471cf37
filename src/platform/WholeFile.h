#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/ContentHash.h"
#include "base/Status.h"
#include "platform/FileSystem.h"

namespace tambrel {

// Told that a whole file is written and flushed, just before it is put under
// its name, with the identity it will have there and the ContentHash of
// every byte written. A failure it returns stops the write: the name keeps
// what it held, and the written file is removed.
using BeforePublish = std::function<Status(const FileIdentity& written, uint64_t written_hash)>;

// A file written a piece at a time through FileSystem::NewWritableFile and
// put under its name only once whole and flushed, so that its bytes need
// never be in memory all at once. The file is created by the first Append,
// not before: work that can fail before the first piece touches nothing.
// After any failure, and when destroyed without a successful Finish, what
// was written is removed and the name holds what it held.
class FileInPieces {
 public:
  FileInPieces(FileSystem& fs, std::string name, FileSystem::WriteOptions options,
               BeforePublish before_publish = nullptr);
  FileInPieces(const FileInPieces&) = delete;
  FileInPieces& operator=(const FileInPieces&) = delete;

  // Appends `bytes` (empty too), creating the file first when it is not yet
  // created. Fails with the file system's status; later calls then fail.
  [[nodiscard]] Status Append(std::string_view bytes);
  // The same for bytes the caller gives up, which a file held in memory
  // takes without a copy (WritableFile::AppendTaking): `bytes` may be left
  // empty, its room with it.
  [[nodiscard]] Status AppendTaking(std::string&& bytes);
  // Creates the file when nothing was appended, then flushes it, tells
  // `before_publish`, closes it (putting it under its name) and flushes its
  // folder to the device.
  [[nodiscard]] Status Finish();

  // Whether the file was created: a failure before that touched nothing.
  bool created() const { return created_; }

 private:
  Status Create();
  // Keeps `status`; after a failure the file is dropped, which removes it.
  Status Kept(Status status);

  FileSystem& fs_;
  std::string name_;
  FileSystem::WriteOptions options_;
  BeforePublish before_publish_;
  // Only kept for a caller that is told (before_publish_).
  ContentHasher written_;
  std::unique_ptr<WritableFile> file_;
  bool created_ = false;
  Status failed_;
};

// Writes `bytes` as the whole content of the file `name`, created per
// `options`, then flushes the file and its folder to the device. `*created`
// (when given) tells whether the file was created: a failure after that may
// have left it empty or partly written; a failure before it touched nothing.
[[nodiscard]] Status WriteWholeFile(FileSystem& fs, const std::string& name,
                                    const FileSystem::WriteOptions& options,
                                    std::string_view bytes, bool* created = nullptr,
                                    const BeforePublish& before_publish = nullptr);

// The same for bytes the caller gives up, which a file held in memory takes
// without a copy (WritableFile::AppendTaking): `bytes` may be left empty.
[[nodiscard]] Status WriteWholeFile(FileSystem& fs, const std::string& name,
                                    const FileSystem::WriteOptions& options,
                                    std::string&& bytes, bool* created = nullptr,
                                    const BeforePublish& before_publish = nullptr);

}  // namespace tambrel
