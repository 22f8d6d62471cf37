#include "cleaning/OwnFiles.h"

#include "base/ContentHash.h"
#include "cleaning/CleanMessages.h"

namespace tambrel::cleaning {

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.file == b.file;
}

Status ExpectEntry(FileSystem& fs, const std::string& name, const FileIdentity& expected) {
  FileIdentity standing;
  const Status status = fs.Identify(name, &standing);
  if (status.IsNotFound() || (status.ok() && standing != expected)) {
    return Status::Changed(Quote(name) + " was replaced or changed by another program");
  }
  return status;
}

bool HoldsBytes(FileSystem& fs, const std::string& name, uint64_t size, uint64_t hash) {
  FileIdentity entry;
  if (!fs.Identify(name, &entry).ok() || entry.size != size) return false;
  std::string bytes;
  return fs.ReadFile(name, &bytes).ok() && bytes.size() == size && ContentHash(bytes) == hash;
}

Status RemoveOwnFile(FileSystem& fs, const std::string& name, const FileIdentity& standing,
                     const std::string& aside, bool* leftover) {
  *leftover = false;
  Status status = fs.RenameFile(name, aside);
  if (!status.ok()) return Status::IOError("moving " + Quote(name) + " aside: " + status.message());
  FileIdentity moved;
  status = fs.Identify(aside, &moved);
  if (status.ok() && moved != standing) {
    if (!fs.RenameFile(aside, name).ok()) *leftover = true;
    return Status::Changed(Quote(name) + " holds a file another program put there");
  }
  if (status.ok()) status = fs.MakeWritable(aside);
  if (status.ok()) status = fs.DeleteFile(aside);
  if (!status.ok()) *leftover = true;
  return Status::Ok();  // the name is free either way
}

}  // namespace tambrel::cleaning
