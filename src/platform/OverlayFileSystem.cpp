/*
 * A name is first resolved to an Entry, whose kind decides whether a call goes to the file system
 * below, is served from memory or finds nothing. Changes are entries written into changed_: a
 * rename moves one, a deletion leaves an empty one that hides the file below, and a MemoryFile
 * adds its own only when it closes. Until then it is listed in being_written_, where
 * DropBytesWrittenTo finds it; a drop asked for earlier waits in to_drop_. A MemoryFile uses the
 * overlay even in its destructor, so the overlay must outlive it.
 */
#include "platform/OverlayFileSystem.h"

#include <utility>

namespace tambrel {
namespace {

constexpr char kNoSuchFile[] = "No such file or directory";
constexpr char kFileExists[] = "File exists";
constexpr char kNotTheExpectedFile[] = "The file was replaced or changed by another program";
constexpr char kBytesReleased[] = "the rehearsed bytes of this file are no longer held";

// Files held in memory have no device: this one marks their identities.
constexpr uint64_t kMemoryDevice = ~uint64_t{0};

}  // namespace

// Appends to memory; its Close puts the bytes under the name in the overlay.
class OverlayFileSystem::MemoryFile final : public WritableFile {
 public:
  // The serial is taken when the file is opened, from the counter CopyFile also uses, so no two
  // writes in one overlay share an identity, even under one name.
  MemoryFile(OverlayFileSystem& owner, std::string name, const WriteOptions& options)
      : owner_(owner),
        name_(std::move(name)),
        mode_(options.mode),
        replace_only_(options.replace_only),
        serial_(++owner.last_serial_) {
    owner_.being_written_.emplace(name_, this);
    // Erasing the request uses it up: only the first file opened after it starts out dropped.
    if (owner_.to_drop_.erase(name_) != 0) DropBytes();
  }
  // A file destroyed without Close leaves no entry, so the name keeps showing what it showed
  // before.
  ~MemoryFile() override { Unlist(); }

  Status Append(std::string_view data) override {
    if (closed_) return Status::IOError("the file is closed");
    // Counted even when the bytes are dropped, because the size is part of the identity and of the
    // entry Close makes.
    size_ += data.size();
    if (!dropped_) bytes_.append(data);
    return Status::Ok();
  }
  Status AppendTaking(std::string&& data) override {
    if (closed_) return Status::IOError("the file is closed");
    // The string can be taken over whole only as the first piece held. After a drop bytes_ is
    // empty too, but size_ may not be, so that case must go through Append, which adds to the
    // count.
    if (dropped_ || !bytes_.empty()) {
      const Status appended = Append(data);
      data.clear();
      return appended;
    }
    size_ = data.size();
    bytes_ = std::move(data);
    data.clear();
    return Status::Ok();
  }
  // Keeps only the size from now on.
  void DropBytes() {
    dropped_ = true;
    bytes_ = std::string();
  }
  Status Sync() override {
    return closed_ ? Status::IOError("the file is closed") : Status::Ok();
  }
  Status Identify(FileIdentity* identity) override {
    if (closed_) return Status::IOError("the file is closed");
    *identity = MemoryIdentity(serial_, size_);
    return Status::Ok();
  }
  Status Close() override {
    if (closed_) return Status::IOError("the file is closed");
    // Asked again although NewWritableFile asked at opening, since another change may have taken
    // the name meanwhile. On this failure the file stays open with its bytes, so Close can be
    // called again once the name is free.
    if (mode_ == CreateMode::kMustNotExist) {
      if (Status free = owner_.Free(name_); !free.ok()) return free;
    }
    if (replace_only_) {
      FileIdentity standing;
      // A name that can no longer be identified counts as changed, just like one with another
      // identity.
      if (!owner_.Identify(name_, &standing).ok() || standing != *replace_only_) {
        closed_ = true;
        return Status::Changed(kNotTheExpectedFile);
      }
    }
    closed_ = true;
    // From here DropBytesWrittenTo no longer reaches this file; ReleaseBytes does, through the
    // entry made below.
    Unlist();
    Entry entry;
    entry.kind = Entry::Kind::kBytes;
    entry.size = size_;
    // For a dropped file the entry's bytes stay null, the same state ReleaseBytes leaves: size and
    // identity still answer, reading fails.
    if (!dropped_) entry.bytes = HoldBytes(std::move(bytes_));
    entry.serial = serial_;
    owner_.changed_[name_] = std::move(entry);
    return Status::Ok();
  }

  // Used both for an open file and for its entry after Close, so the identity given after the last
  // Append still matches once the file is closed.
  static FileIdentity MemoryIdentity(uint64_t serial, size_t size) {
    FileIdentity identity;
    identity.device = kMemoryDevice;
    identity.file = serial;
    identity.size = size;
    identity.modified = static_cast<int64_t>(serial);
    return identity;
  }

 private:
  // Several files may be open under one name, so the pointer picks out this one. A second call,
  // from the destructor after Close, finds nothing to erase.
  void Unlist() {
    auto [first, last] = owner_.being_written_.equal_range(name_);
    for (auto it = first; it != last; ++it) {
      if (it->second == this) {
        owner_.being_written_.erase(it);
        return;
      }
    }
  }

  OverlayFileSystem& owner_;
  std::string name_;
  CreateMode mode_;
  std::optional<FileIdentity> replace_only_;
  uint64_t serial_;
  std::string bytes_;
  size_t size_ = 0;       // bytes written, held or not
  bool dropped_ = false;  // DropBytesWrittenTo: only the size is kept
  bool closed_ = false;
};

// Returns a copy, so callers may change changed_ while they use it. A name without an entry is an
// untouched file below under its own name; whether that file exists is not asked here.
OverlayFileSystem::Entry OverlayFileSystem::Resolve(const std::string& name) const {
  if (const auto found = changed_.find(name); found != changed_.end()) return found->second;
  Entry entry;
  entry.kind = Entry::Kind::kBelow;
  entry.below_name = name;
  return entry;
}

Status OverlayFileSystem::Free(const std::string& name) {
  const Entry entry = Resolve(name);
  switch (entry.kind) {
    case Entry::Kind::kBelow: {
      // Any entry counts, as it does for the calls that refuse to replace:
      // a folder, a link to nowhere, a FIFO as well as a file.
      FileIdentity standing;
      const Status found = below_.Identify(entry.below_name, &standing);
      if (found.ok()) return Status::AlreadyExists(kFileExists);
      // Only a clear "not found" makes the name free; another error is passed on, as something may
      // stand there.
      return found.IsNotFound() ? Status::Ok() : found;
    }
    case Entry::Kind::kBytes:
      return Status::AlreadyExists(kFileExists);
    // Deleted or renamed away here: the name is free even though the file below still has it.
    case Entry::Kind::kNothing:
      break;
  }
  return Status::Ok();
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
  // A file kept by HoldFile is still of kind kBelow, so its bytes do not count as changed.
  if (found == changed_.end() || found->second.kind != Entry::Kind::kBytes) return std::nullopt;
  if (!found->second.bytes) return std::nullopt;
  return found->second.bytes->view();
}

void OverlayFileSystem::ReleaseBytes(const std::string& name) {
  to_drop_.erase(name);  // a drop asked for a file never opened ends here too
  const auto found = changed_.find(name);
  if (found != changed_.end() && found->second.kind == Entry::Kind::kBytes) {
    // Lets go of this entry's share only: a copy made earlier under another name can still be
    // read.
    found->second.bytes.reset();
  }
}

void OverlayFileSystem::DropBytesWrittenTo(const std::string& name) {
  auto [first, last] = being_written_.equal_range(name);
  if (first == last) {
    to_drop_.insert(name);
    return;
  }
  for (auto it = first; it != last; ++it) it->second->DropBytes();
}

bool OverlayFileSystem::FileExists(const std::string& name) {
  return !name.empty() && Shows(Resolve(name));
}

Status OverlayFileSystem::RenameFile(const std::string& from, const std::string& to) {
  const Entry source = Resolve(from);
  if (!Shows(source)) return Status::NotFound(kNoSuchFile);
  if (Status name = below_.CheckName(to); !name.ok()) return name;
  // This also refuses a rename of a file to its own name, since the source itself stands there.
  if (Status free = Free(to); !free.ok()) return free;
  // The entry keeps its below_name: after "a" becomes "b" and then "c", "c" still reads "a" below.
  changed_[to] = source;
  // An empty entry, not an erased one: without it the name would resolve to the file below again.
  changed_[from] = Entry{};
  return Status::Ok();
}

Status OverlayFileSystem::HoldFile(const std::string& name) {
  Entry entry = Resolve(name);
  if (entry.kind != Entry::Kind::kBelow) return Status::Ok();  // held here already
  SharedBytes bytes;
  if (Status read = below_.ReadSharedFile(entry.below_name, &bytes); !read.ok()) return read;
  // The kind stays kBelow, so reads get these bytes while Identify still asks the file system
  // below.
  entry.bytes = std::move(bytes);
  changed_[name] = std::move(entry);
  return Status::Ok();
}

// Unlike RenameFile, this does not ask whether `to` is free: an entry already there is replaced.
Status OverlayFileSystem::CopyFile(const std::string& from, const std::string& to) {
  SharedBytes bytes;
  if (Status read = ReadSharedFile(from, &bytes); !read.ok()) return read;
  if (Status name = below_.CheckName(to); !name.ok()) return name;
  Entry entry;
  entry.kind = Entry::Kind::kBytes;
  entry.size = bytes->size();
  entry.bytes = std::move(bytes);  // never changed: the copy shares them
  // The copy shares the bytes but is a write of its own, so its identity differs from the
  // source's.
  entry.serial = ++last_serial_;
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

Status OverlayFileSystem::FindForReading(const std::string& name, SharedBytes* held,
                                         std::string* below_name) const {
  const Entry entry = Resolve(name);
  switch (entry.kind) {
    case Entry::Kind::kBelow:
      *held = entry.bytes;
      *below_name = entry.below_name;
      return Status::Ok();
    case Entry::Kind::kBytes:
      // Must fail here: callers take a null `*held` for a file below and would go on to read one
      // with an empty name.
      if (!entry.bytes) return Status::IOError(kBytesReleased);
      *held = entry.bytes;
      return Status::Ok();
    case Entry::Kind::kNothing:
      break;
  }
  return Status::NotFound(kNoSuchFile);
}

Status OverlayFileSystem::ReadFile(const std::string& name, std::string* contents) {
  contents->clear();
  SharedBytes held;
  std::string below_name;
  if (Status found = FindForReading(name, &held, &below_name); !found.ok()) return found;
  if (held == nullptr) return below_.ReadFile(below_name, contents);
  *contents = std::string(held->view());
  return Status::Ok();
}

Status OverlayFileSystem::ReadSharedFile(const std::string& name, SharedBytes* contents) {
  // FindForReading leaves `*held` alone when it fails, so this is what makes the result null then.
  contents->reset();
  std::string below_name;
  if (Status found = FindForReading(name, contents, &below_name); !found.ok()) return found;
  if (*contents == nullptr) return below_.ReadSharedFile(below_name, contents);
  return Status::Ok();
}

Status OverlayFileSystem::NewWritableFile(const std::string& name, const WriteOptions& options,
                                          std::unique_ptr<WritableFile>* file) {
  file->reset();
  if (Status checked = below_.CheckName(name); !checked.ok()) return checked;
  if (options.mode == CreateMode::kMustNotExist) {
    // Fails before anything is written; Close asks again. Until then changed_ is untouched, so
    // readers of the name see its earlier state.
    if (Status free = Free(name); !free.ok()) return free;
  }
  *file = std::make_unique<MemoryFile>(*this, name, options);
  return Status::Ok();
}

Status OverlayFileSystem::Identify(const std::string& name, FileIdentity* identity) {
  const Entry entry = Resolve(name);
  switch (entry.kind) {
    case Entry::Kind::kBelow:
      return below_.Identify(entry.below_name, identity);
    case Entry::Kind::kBytes:
      *identity = MemoryFile::MemoryIdentity(entry.serial, entry.size);
      return Status::Ok();
    case Entry::Kind::kNothing:
      break;
  }
  return Status::NotFound(kNoSuchFile);
}

Status OverlayFileSystem::StoredName(const std::string& name, std::string* stored) {
  const Entry entry = Resolve(name);
  switch (entry.kind) {
    case Entry::Kind::kBelow:
      // Only a name that still stands for itself can be spelled by the file system below. After a
      // rename the file there has another name, so its existence is checked and the given spelling
      // returned.
      if (entry.below_name == name) return below_.StoredName(name, stored);
      if (!below_.FileExists(entry.below_name)) break;
      *stored = name;
      return Status::Ok();
    case Entry::Kind::kBytes:
      *stored = name;
      return Status::Ok();
    case Entry::Kind::kNothing:
      break;
  }
  return Status::NotFound(kNoSuchFile);
}

Status OverlayFileSystem::MakeWritable(const std::string& name) {
  return FileExists(name) ? Status::Ok() : Status::NotFound(kNoSuchFile);
}

Status OverlayFileSystem::CheckName(const std::string& name) { return below_.CheckName(name); }

// Changes live in memory, so there is no folder entry to bring to disk.
Status OverlayFileSystem::SyncFolderOf(const std::string&) { return Status::Ok(); }

Status OverlayFileSystem::FullPath(const std::string& name, std::string* path) {
  return below_.FullPath(name, path);
}

Status OverlayFileSystem::ExecutablePath(std::string* path) { return below_.ExecutablePath(path); }

Status OverlayFileSystem::LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) {
  return below_.LockFile(name, lock);
}

}  // namespace tambrel
