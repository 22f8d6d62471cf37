#include "platform/WholeFile.h"

#include <memory>

namespace tambrel {

Status WriteWholeFile(FileSystem& fs, const std::string& name, FileSystem::CreateMode mode,
                      std::string_view bytes, bool* created) {
  if (created != nullptr) *created = false;
  std::unique_ptr<WritableFile> file;
  Status status = fs.NewWritableFile(name, mode, &file);
  if (!status.ok()) return status;
  if (created != nullptr) *created = true;
  status = file->Append(bytes);
  if (status.ok()) status = file->Sync();
  const Status closed = file->Close();
  if (status.ok()) status = closed;
  if (status.ok()) status = fs.SyncFolderOf(name);
  return status;
}

}  // namespace tambrel
