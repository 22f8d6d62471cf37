/*
 * Writes a file in pieces under one sticky status: every step first passes Create(), which returns
 * failed_ once it is set, and hands its result to Kept(), which sets it and drops the file. Both
 * WriteWholeFile functions run one append and Finish() on a local FileInPieces, whose destruction
 * removes an unfinished file.
 */
#include "platform/WholeFile.h"

#include <utility>

namespace tambrel {

FileInPieces::FileInPieces(FileSystem& fs, std::string name, FileSystem::WriteOptions options,
                           BeforePublish before_publish)
    : fs_(fs),
      name_(std::move(name)),
      options_(std::move(options)),
      before_publish_(std::move(before_publish)) {}

Status FileInPieces::Create() {
  if (!failed_.ok()) return failed_;
  if (file_) return Status::Ok();
  return Kept(fs_.NewWritableFile(name_, options_, &file_));
}

Status FileInPieces::Kept(Status status) {
  if (status.ok()) {
    if (file_) created_ = true;
    return status;
  }
  failed_ = status;
  // Destroyed unclosed, the file removes what it wrote.
  file_.reset();
  return status;
}

Status FileInPieces::Append(std::string_view bytes) {
  if (Status status = Create(); !status.ok()) return status;
  if (before_publish_) written_.Add(bytes);
  return Kept(file_->Append(bytes));
}

Status FileInPieces::AppendTaking(std::string&& bytes) {
  if (Status status = Create(); !status.ok()) return status;
  // Hashed before the move, which may leave `bytes` empty.
  if (before_publish_) written_.Add(bytes);
  return Kept(file_->AppendTaking(std::move(bytes)));
}

Status FileInPieces::Finish() {
  if (Status status = Create(); !status.ok()) return status;
  Status status = file_->Sync();
  if (status.ok() && before_publish_) {
    FileIdentity written;
    status = file_->Identify(&written);
    if (status.ok()) status = before_publish_(written, written_.Value());
  }
  if (status.ok()) status = file_->Close();
  // Even a transient refusal is final here, since Kept() drops the file; any retry has to happen
  // inside Close().
  if (!status.ok()) return Kept(status);
  file_.reset();
  // With file_ empty, a later call would otherwise create the file anew over the finished one.
  failed_ = Status::IOError("the file is already written");
  // Bypasses Kept(): a failure here is reported, but the file already stands under its name.
  return fs_.SyncFolderOf(name_);
}

Status WriteWholeFile(FileSystem& fs, const std::string& name,
                      const FileSystem::WriteOptions& options, std::string_view bytes,
                      bool* created, const BeforePublish& before_publish) {
  FileInPieces file(fs, name, options, before_publish);
  Status status = file.Append(bytes);
  if (status.ok()) status = file.Finish();
  if (created != nullptr) *created = file.created();
  return status;
}

Status WriteWholeFile(FileSystem& fs, const std::string& name,
                      const FileSystem::WriteOptions& options, std::string&& bytes,
                      bool* created, const BeforePublish& before_publish) {
  FileInPieces file(fs, name, options, before_publish);
  Status status = file.AppendTaking(std::move(bytes));
  if (status.ok()) status = file.Finish();
  if (created != nullptr) *created = file.created();
  return status;
}

}  // namespace tambrel
