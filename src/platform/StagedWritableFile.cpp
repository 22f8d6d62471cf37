/*
 * Passes each call on to the staged file while file_ is held; an empty file_ is the only mark of a
 * closed file, and every call then returns closed_ without touching the disk.
 */
#include "platform/StagedWritableFile.h"

#include <utility>

namespace tambrel {

StagedWritableFile::StagedWritableFile(std::unique_ptr<StagedFile> file,
                                       const FileSystem::WriteOptions& options, Status closed)
    : file_(std::move(file)),
      replace_(options.mode == FileSystem::CreateMode::kReplace),
      replace_only_(options.replace_only),
      closed_(std::move(closed)) {}

Status StagedWritableFile::Append(std::string_view data) {
  if (!file_) return closed_;
  return file_->Write(data);
}

Status StagedWritableFile::Sync() {
  if (!file_) return closed_;
  return file_->Flush();
}

Status StagedWritableFile::Identify(FileIdentity* identity) {
  if (!file_) return closed_;
  return file_->Identify(identity);
}

Status StagedWritableFile::Close() {
  if (!file_) return closed_;
  const Status status = file_->Publish(replace_, replace_only_);
  // Success is not transient either, so this one test drops the staged file both after publishing
  // and after a lasting failure.
  if (!status.IsTransient()) file_.reset();
  return status;
}

}  // namespace tambrel
