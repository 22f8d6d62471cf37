#include "platform/OverlayFileSystem.h"

#include <utility>

namespace tambrel {
namespace {

constexpr char kNoSuchFile[] = "No such file or directory";
constexpr char kFileExists[] = "File exists";

}  // namespace

// Appends to memory; its Close puts the bytes under the name in the overlay.
class OverlayFileSystem::MemoryFile final : public WritableFile {
 public:
  MemoryFile(OverlayFileSystem& owner, std::string name, CreateMode mode)
      : owner_(owner), name_(std::move(name)), mode_(mode) {}

  Status Append(std::string_view data) override {
    if (closed_) return Status::IOError("the file is closed");
    bytes_.append(data);
    return Status::Ok();
  }
  Status Sync() override {
    return closed_ ? Status::IOError("the file is closed") : Status::Ok();
  }
  Status Close() override {
    if (closed_) return Status::IOError("the file is closed");
    if (mode_ == CreateMode::kMustNotExist && owner_.Shows(owner_.Resolve(name_))) {
      return Status::AlreadyExists(kFileExists);
    }
    closed_ = true;
    Entry entry;
    entry.kind = Entry::Kind::kBytes;
    entry.bytes = std::make_shared<const std::string>(std::move(bytes_));
    owner_.changed_[name_] = std::move(entry);
    return Status::Ok();
  }

 private:
  OverlayFileSystem& owner_;
  std::string name_;
  CreateMode mode_;
  std::string bytes_;
  bool closed_ = false;
};

OverlayFileSystem::Entry OverlayFileSystem::Resolve(const std::string& name) const {
  if (const auto found = changed_.find(name); found != changed_.end()) return found->second;
  Entry entry;
  entry.kind = Entry::Kind::kBelow;
  entry.below_name = name;
  return entry;
}

bool OverlayFileSystem::Shows(const Entry& entry) {
  switch (entry.kind) {
    case Entry::Kind::kBelow:
      return below_.FileExists(entry.below_name);
    case Entry::Kind::kBytes:
      return true;
    case Entry::Kind::kNothing:
      return false;
  }
  return false;
}

std::optional<std::string_view> OverlayFileSystem::ChangedBytes(const std::string& name) const {
  const auto found = changed_.find(name);
  if (found == changed_.end() || found->second.kind != Entry::Kind::kBytes) return std::nullopt;
  return std::string_view(*found->second.bytes);
}

bool OverlayFileSystem::FileExists(const std::string& name) {
  return !name.empty() && Shows(Resolve(name));
}

Status OverlayFileSystem::RenameFile(const std::string& from, const std::string& to) {
  const Entry source = Resolve(from);
  if (!Shows(source)) return Status::NotFound(kNoSuchFile);
  if (Shows(Resolve(to))) return Status::AlreadyExists(kFileExists);
  changed_[to] = source;
  changed_[from] = Entry{};
  return Status::Ok();
}

Status OverlayFileSystem::CopyFile(const std::string& from, const std::string& to) {
  std::string bytes;
  if (Status read = ReadFile(from, &bytes); !read.ok()) return read;
  Entry entry;
  entry.kind = Entry::Kind::kBytes;
  entry.bytes = std::make_shared<const std::string>(std::move(bytes));
  changed_[to] = std::move(entry);
  return Status::Ok();
}

Status OverlayFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  if (!FileExists(from) || !FileExists(to)) return Status::NotFound(kNoSuchFile);
  return Status::Ok();
}

Status OverlayFileSystem::DeleteFile(const std::string& name) {
  if (!FileExists(name)) return Status::NotFound(kNoSuchFile);
  changed_[name] = Entry{};
  return Status::Ok();
}

Status OverlayFileSystem::ReadFile(const std::string& name, std::string* contents) {
  contents->clear();
  const Entry entry = Resolve(name);
  switch (entry.kind) {
    case Entry::Kind::kBelow:
      return below_.ReadFile(entry.below_name, contents);
    case Entry::Kind::kBytes:
      *contents = *entry.bytes;
      return Status::Ok();
    case Entry::Kind::kNothing:
      break;
  }
  return Status::NotFound(kNoSuchFile);
}

Status OverlayFileSystem::NewWritableFile(const std::string& name, CreateMode mode,
                                          std::unique_ptr<WritableFile>* file) {
  file->reset();
  if (mode == CreateMode::kMustNotExist && FileExists(name)) {
    return Status::AlreadyExists(kFileExists);
  }
  *file = std::make_unique<MemoryFile>(*this, name, mode);
  return Status::Ok();
}

Status OverlayFileSystem::SyncFolderOf(const std::string&) { return Status::Ok(); }

Status OverlayFileSystem::FullPath(const std::string& name, std::string* path) {
  return below_.FullPath(name, path);
}

Status OverlayFileSystem::ExecutablePath(std::string* path) { return below_.ExecutablePath(path); }

}  // namespace tambrel
