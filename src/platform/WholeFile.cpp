#include "platform/WholeFile.h"

#include <memory>

namespace tambrel {

Status WriteWholeFile(FileSystem& fs, const std::string& name,
                      const FileSystem::WriteOptions& options, std::string_view bytes,
                      bool* created, const BeforePublish& before_publish) {
  if (created != nullptr) *created = false;
  std::unique_ptr<WritableFile> file;
  Status status = fs.NewWritableFile(name, options, &file);
  if (!status.ok()) return status;
  if (created != nullptr) *created = true;
  status = file->Append(bytes);
  if (status.ok()) status = file->Sync();
  if (status.ok() && before_publish) {
    FileIdentity written;
    status = file->Identify(&written);
    if (status.ok()) status = before_publish(written);
  }
  // Destroyed unclosed, the file removes what it wrote.
  if (!status.ok()) return status;
  status = file->Close();
  if (status.ok()) status = fs.SyncFolderOf(name);
  return status;
}

}  // namespace tambrel
