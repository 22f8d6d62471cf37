/*
 * Both overloads run one sequence and differ only in how the bytes are appended: open, append,
 * sync, show the identity to the callback, close, sync the folder. The first failure ends the
 * sequence and is the status returned.
 */
#include "platform/WholeFile.h"

#include <memory>
#include <utility>

namespace tambrel {

namespace {

template <typename AppendAll>
Status WriteThrough(FileSystem& fs, const std::string& name, const FileSystem::WriteOptions& options,
                    bool* created, const BeforePublish& before_publish, AppendAll append_all) {
  if (created != nullptr) *created = false;
  std::unique_ptr<WritableFile> file;
  Status status = fs.NewWritableFile(name, options, &file);
  if (!status.ok()) return status;
  if (created != nullptr) *created = true;
  status = append_all(*file);
  if (status.ok()) status = file->Sync();
  if (status.ok() && before_publish) {
    FileIdentity written;
    status = file->Identify(&written);
    if (status.ok()) status = before_publish(written);
  }
  // Destroyed unclosed, the file removes what it wrote.
  if (!status.ok()) return status;
  // Close() puts the file under its name, so the folder is synced after it, to cover the new
  // entry. If that last sync fails, the failure is returned although the file is already in place.
  status = file->Close();
  if (status.ok()) status = fs.SyncFolderOf(name);
  return status;
}

}  // namespace

Status WriteWholeFile(FileSystem& fs, const std::string& name,
                      const FileSystem::WriteOptions& options, std::string_view bytes,
                      bool* created, const BeforePublish& before_publish) {
  return WriteThrough(fs, name, options, created, before_publish,
                      [bytes](WritableFile& file) { return file.Append(bytes); });
}

Status WriteWholeFile(FileSystem& fs, const std::string& name,
                      const FileSystem::WriteOptions& options, std::string&& bytes,
                      bool* created, const BeforePublish& before_publish) {
  // Captured by reference, so the bytes are given up only at the append; if opening fails, the
  // caller's string is untouched.
  return WriteThrough(fs, name, options, created, before_publish, [&bytes](WritableFile& file) {
    return file.AppendTaking(std::move(bytes));
  });
}

}  // namespace tambrel
