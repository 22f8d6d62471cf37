#include "platform/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/LargeBuffers.h"
#include "platform/PosixMappedBytes.h"
#include "platform/StagedWritableFile.h"

namespace tambrel {
namespace {

constexpr char kNotTheExpectedFile[] =
    "The file was replaced or changed by another program";

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU variant returns the text, which may or may not live in `buffer`.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

Status ErrnoStatus(int error) {
  switch (error) {
    case ENOENT:
      return Status::NotFound(ErrorText(error));
    case EEXIST:
      return Status::AlreadyExists(ErrorText(error));
    default:
      return Status::IOError(ErrorText(error));
  }
}

// Retries a call that was interrupted by a signal before it did anything.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

Status WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = RetryOnInterrupt([&] { return ::write(fd, data, size); });
    if (written < 0) return ErrnoStatus(errno);
    data += written;
    size -= static_cast<size_t>(written);
  }
  return Status::Ok();
}

// Closes `fd` and reports a failure of close() unless `status` already
// holds an earlier one.
Status CloseKeepingFirstError(int fd, Status status) {
  if (::close(fd) != 0 && status.ok()) return ErrnoStatus(errno);
  return status;
}

// Opens `name` for reading, and only when it is a regular file: a FIFO, a
// device or a socket may block for ever or never end. O_NONBLOCK keeps the
// open itself from waiting for a FIFO's writer; on a regular file it changes
// nothing. The test is made on the opened descriptor, so that no swap of the
// name between a test and the open can slip another kind of file in.
Status OpenRegularFileForReading(const std::string& name, int* fd, struct stat* info) {
  *fd = RetryOnInterrupt(
      [&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
  if (*fd < 0) return ErrnoStatus(errno);
  Status status;
  if (::fstat(*fd, info) != 0) {
    status = ErrnoStatus(errno);
  } else if (S_ISDIR(info->st_mode)) {
    status = Status::IOError(ErrorText(EISDIR));
  } else if (!S_ISREG(info->st_mode)) {
    status = Status::IOError("Not a regular file");
  }
  if (!status.ok()) {
    ::close(*fd);
    *fd = -1;
  }
  return status;
}

// Reads the file open as `fd` to its end. The size is only a hint: the
// file may change while it is read, and the loop reads to the end whatever
// the size said.
Status ReadOpenFile(int fd, const struct stat& info, std::string* data) {
  if (info.st_size > 0) ReserveLarge(data, static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    if (got < 0) return ErrnoStatus(errno);
    if (got == 0) return Status::Ok();
    data->append(buffer, static_cast<size_t>(got));
  }
}

// Files from this size on are mapped rather than read, where they can be:
// below it the lease costs more than the copy.
constexpr size_t kSmallestMappedFile = size_t{1} << 20;

std::string FolderOf(const std::string& name) {
  size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// The permission bits a file created with 0666 gets from this process.
mode_t UsualNewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the open file `fd` the owner and group of `source` where this
// process may: root may set both, an owner only a group it belongs to.
// Elsewhere the file keeps its own, which is no reason to fail.
void HandOnOwner(int fd, const struct stat& source) {
  if (::fchown(fd, source.st_uid, source.st_gid) == 0) return;
  // Then the group alone; where that is refused too, the file keeps its own.
  if (::fchown(fd, static_cast<uid_t>(-1), source.st_gid) != 0) return;
}

// Gives `fd` the permission bits of `source`, and its owner and group where
// this process may. The owner goes first: changing it may clear set-id bits.
Status HandOnPermissions(int fd, const struct stat& source) {
  HandOnOwner(fd, source);
  if (::fchmod(fd, source.st_mode & 07777) != 0) return ErrnoStatus(errno);
  return Status::Ok();
}

FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

Status RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return ErrnoStatus(error);
  return RenameByLinking(from, to);
}

// A file written under a unique name beside the name it is meant for, and
// put under that name only when whole. Whoever can write in the folder may
// swap the final name for a link at any time; the staged file is created
// exclusively (no link is ever followed) and a rename replaces the link
// itself, so the bytes can land nowhere else. Destroyed unpublished, it
// removes itself.
class PosixStagedFile final : public StagedFile {
 public:
  PosixStagedFile() = default;
  PosixStagedFile(const PosixStagedFile&) = delete;
  PosixStagedFile& operator=(const PosixStagedFile&) = delete;
  ~PosixStagedFile() override { Abandon(); }

  // Creates the staged file for `final_name`, readable by this user only
  // until it is published: under `staged_name` in the same folder when one
  // is given (exclusively, never through a link), else under a unique name.
  Status Create(const std::string& final_name, const std::string& staged_name = {}) {
    final_name_ = final_name;
    if (!staged_name.empty()) {
      std::string path = FolderOf(final_name) + "/" + staged_name;
      fd_ = RetryOnInterrupt([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      });
      if (fd_ < 0) return ErrnoStatus(errno);
      staged_name_ = std::move(path);
      return Status::Ok();
    }
    std::string pattern = FolderOf(final_name) + "/.tambrel-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return ErrnoStatus(errno);
    staged_name_ = pattern;
    return Status::Ok();
  }

  int fd() const { return fd_; }

  Status Write(std::string_view data) override { return WriteAll(fd_, data.data(), data.size()); }

  Status Flush() override {
    if (::fsync(fd_) != 0) return ErrnoStatus(errno);
    return Status::Ok();
  }

  Status Identify(FileIdentity* identity) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return ErrnoStatus(errno);
    *identity = IdentityOf(info);
    return Status::Ok();
  }

  // Closes the staged file and renames it over the final name (`replace`)
  // or to it where no entry stands; with `replace_only`, it exchanges the
  // two and keeps the exchange only when what came out of the final name is
  // that file. It takes the permissions and owner of the regular file it
  // replaces, the usual ones where nothing stood, and keeps its private ones
  // where it replaces anything else. No failure here is transient: the
  // staged file is then gone and the final name holds what it held (but
  // see ExchangeIfExpected for the one case where putting it back fails).
  Status Publish(bool replace, const std::optional<FileIdentity>& replace_only) override {
    Status status;
    struct stat replaced;
    const bool found = replace && ::lstat(final_name_.c_str(), &replaced) == 0;
    // Refused early so that nothing is handed on from the wrong file; the
    // exchange is what proves the entry is the expected one.
    if (replace_only && (!found || IdentityOf(replaced) != *replace_only)) {
      Abandon();
      return Status::Changed(kNotTheExpectedFile);
    }
    if (found) {
      // A folder is never replaced: rename() refuses one, an exchange would not.
      if (replace_only && S_ISDIR(replaced.st_mode)) status = ErrnoStatus(EISDIR);
      // A link or other entry put under the name says nothing of who may
      // read these bytes: they stay this user's alone. With `replace_only`
      // they are handed on from the check above, before the exchange proves
      // the entry; should another file come out, these bytes go back and
      // are removed.
      if (status.ok() && S_ISREG(replaced.st_mode)) status = HandOnPermissions(fd_, replaced);
    } else if (::fchmod(fd_, UsualNewFileMode()) != 0) {
      status = ErrnoStatus(errno);
    }
    struct stat written = {};
    if (status.ok() && replace_only && ::fstat(fd_, &written) != 0) status = ErrnoStatus(errno);
    const int fd = fd_;
    fd_ = -1;
    status = CloseKeepingFirstError(fd, status);
    if (status.ok()) {
      if (replace_only) {
        status = ExchangeIfExpected(*replace_only, written);
      } else if (replace) {
        if (::rename(staged_name_.c_str(), final_name_.c_str()) != 0) status = ErrnoStatus(errno);
      } else {
        status = RenameWithoutReplacing(staged_name_, final_name_);
      }
    }
    if (status.ok()) {
      staged_name_.clear();
    } else {
      Abandon();
    }
    return status;
  }

  // Closes and removes the staged file, if it is still there.
  void Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!staged_name_.empty()) ::unlink(staged_name_.c_str());
    staged_name_.clear();
  }

 private:
  // Puts the closed staged file under the final name only over the entry
  // `expected`. A check and then a rename would leave a window in which
  // another program could put its file under the name, and the rename would
  // replace that file; so the two entries are exchanged, and what came out
  // of the final name is looked at afterwards. The expected file is then
  // removed; any other entry is exchanged back, and the staged file, once
  // back under its name, is left for Publish to remove. What stands under
  // the staged name and is not `written` is never removed: the staged name
  // is then forgotten, and should the exchange back fail, the failure names
  // where the other program's file now is.
  Status ExchangeIfExpected(const FileIdentity& expected, const struct stat& written) {
    if (Exchange() != 0) {
      const int error = errno;
      // Nothing under the name is not the expected entry either.
      if (error == ENOENT) return Status::Changed(kNotTheExpectedFile);
      if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return ErrnoStatus(error);
      // Some network and FUSE mounts refuse the exchange. There the proof is
      // only the check Publish made, and an entry put under the name between
      // that check and this rename is replaced.
      if (::rename(staged_name_.c_str(), final_name_.c_str()) != 0) return ErrnoStatus(errno);
      return Status::Ok();
    }
    struct stat came_out;
    if (::lstat(staged_name_.c_str(), &came_out) == 0 && !S_ISDIR(came_out.st_mode) &&
        IdentityOf(came_out) == expected) {
      // The file the caller meant to replace. Should the removal fail, our
      // bytes stand under the name all the same, and the old ones under a
      // staged name, like any a crash leaves.
      ::unlink(staged_name_.c_str());
      return Status::Ok();
    }
    if (Exchange() != 0) {
      const int error = errno;
      const std::string other = std::move(staged_name_);
      staged_name_.clear();
      return Status::IOError(std::string(kNotTheExpectedFile) + ", and it could not be put back (" +
                             ErrorText(error) + "): it is now under " + other);
    }
    // A program that swapped the name again in between would have sent its
    // own entry back here, not this file.
    struct stat back;
    if (::lstat(staged_name_.c_str(), &back) != 0 || back.st_dev != written.st_dev ||
        back.st_ino != written.st_ino) {
      staged_name_.clear();
    }
    return Status::Changed(kNotTheExpectedFile);
  }

  int Exchange() const {
    return ::renameat2(AT_FDCWD, staged_name_.c_str(), AT_FDCWD, final_name_.c_str(),
                       RENAME_EXCHANGE);
  }

  std::string final_name_;
  std::string staged_name_;
  int fd_ = -1;
};

}  // namespace

bool PosixFileSystem::FileExists(const std::string& name) {
  if (name.empty()) return false;
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode);
}

Status PosixFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return RenameWithoutReplacing(from, to);
}

Status RenameByLinking(const std::string& from, const std::string& to) {
  // A hard link is never made over an existing entry, so link and unlink keep
  // the promise of RENAME_NOREPLACE.
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    // An earlier attempt killed between its link and its unlink left both
    // names on the one file: its link is done, and only the old name goes.
    // Without this, every retry would fail on the name it made itself.
    struct stat from_info;
    struct stat to_info;
    if (error != EEXIST || ::lstat(from.c_str(), &from_info) != 0 ||
        ::lstat(to.c_str(), &to_info) != 0 || from_info.st_dev != to_info.st_dev ||
        from_info.st_ino != to_info.st_ino) {
      return ErrnoStatus(error);
    }
  }
  if (::unlink(from.c_str()) != 0) {
    const int unlink_error = errno;
    ::unlink(to.c_str());  // back to one name, the old one
    return ErrnoStatus(unlink_error);
  }
  return Status::Ok();
}

Status PosixFileSystem::CopyFile(const std::string& from, const std::string& to) {
  int in = -1;
  struct stat info;
  if (Status status = OpenRegularFileForReading(from, &in, &info); !status.ok()) return status;

  PosixStagedFile out;
  Status status = out.Create(to);
  std::vector<char> buffer(1 << 16);
  while (status.ok()) {
    ssize_t got = RetryOnInterrupt([&] { return ::read(in, buffer.data(), buffer.size()); });
    if (got < 0) {
      status = ErrnoStatus(errno);
      break;
    }
    if (got == 0) break;
    status = WriteAll(out.fd(), buffer.data(), static_cast<size_t>(got));
  }
  // The copy may end up as the cleaned file itself, so it goes to the device.
  if (status.ok()) status = out.Flush();
  if (status.ok()) status = out.Publish(/*replace=*/true, std::nullopt);
  return CloseKeepingFirstError(in, status);
}

Status PosixFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  struct stat source;
  if (::stat(from.c_str(), &source) != 0) return ErrnoStatus(errno);
  // O_NOFOLLOW: a link swapped in under `to` must not pass its target's
  // permissions on to some other file.
  const int fd = RetryOnInterrupt([&] {
    return ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  });
  if (fd < 0) return ErrnoStatus(errno);
  struct stat target;
  Status status;
  if (::fstat(fd, &target) != 0) {
    status = ErrnoStatus(errno);
  } else if (!S_ISREG(target.st_mode)) {
    status = Status::IOError("Not a regular file");
  } else {
    status = HandOnPermissions(fd, source);
  }
  return CloseKeepingFirstError(fd, status);
}

Status PosixFileSystem::DeleteFile(const std::string& name) {
  if (::unlink(name.c_str()) != 0) return ErrnoStatus(errno);
  return Status::Ok();
}

Status PosixFileSystem::ReadFile(const std::string& name, std::string* contents) {
  contents->clear();
  int fd = -1;
  struct stat info;
  if (Status status = OpenRegularFileForReading(name, &fd, &info); !status.ok()) return status;
  std::string data;
  Status status = ReadOpenFile(fd, info, &data);
  status = CloseKeepingFirstError(fd, status);
  if (status.ok()) contents->swap(data);
  return status;
}

Status PosixFileSystem::ReadSharedFile(const std::string& name, SharedBytes* contents) {
  contents->reset();
  int fd = -1;
  struct stat info;
  if (Status status = OpenRegularFileForReading(name, &fd, &info); !status.ok()) return status;
  if (info.st_size >= static_cast<off_t>(kSmallestMappedFile)) {
    // Taken with the descriptor when it can be held so.
    if (SharedBytes mapped = MapUnderReadLease(fd, static_cast<size_t>(info.st_size))) {
      *contents = std::move(mapped);
      return Status::Ok();
    }
  }
  std::string data;
  Status status = ReadOpenFile(fd, info, &data);
  status = CloseKeepingFirstError(fd, status);
  if (status.ok()) *contents = HoldBytes(std::move(data));
  return status;
}

Status PosixFileSystem::NewWritableFile(const std::string& name, const WriteOptions& options,
                                        std::unique_ptr<WritableFile>* file) {
  file->reset();
  const CreateMode mode = options.mode;
  // Checked here too so that a taken name fails before anything is written;
  // the rename at Close() is what makes it sure. A folder is never replaced.
  struct stat existing;
  if (::lstat(name.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return ErrnoStatus(EISDIR);
    if (mode == CreateMode::kMustNotExist) return ErrnoStatus(EEXIST);
  }
  auto staged = std::make_unique<PosixStagedFile>();
  if (Status status = staged->Create(name, options.staged_name); !status.ok()) return status;
  *file = std::make_unique<StagedWritableFile>(std::move(staged), options,
                                               Status::IOError(ErrorText(EBADF)));
  return Status::Ok();
}

Status PosixFileSystem::Identify(const std::string& name, FileIdentity* identity) {
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0) return ErrnoStatus(errno);
  *identity = IdentityOf(info);
  return Status::Ok();
}

Status PosixFileSystem::StoredName(const std::string& name, std::string* stored) {
  struct stat reached;
  if (::lstat(name.c_str(), &reached) != 0) return ErrnoStatus(errno);
  const size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string last = name.substr(folder.size());
  if (last.empty() || last == "." || last == "..") {
    *stored = name;
    return Status::Ok();
  }
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return ErrnoStatus(errno);
  // The exact spelling wins wherever it stands in the listing; else the
  // first entry that is the file the name reached.
  std::optional<std::string> other_spelling;
  bool exact = false;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string spelled = entry->d_name;
    if (spelled == last) {
      exact = true;
      break;
    }
    if (other_spelling || entry->d_ino != reached.st_ino) continue;
    struct stat candidate;
    if (::fstatat(::dirfd(listing), entry->d_name, &candidate, AT_SYMLINK_NOFOLLOW) == 0 &&
        candidate.st_dev == reached.st_dev && candidate.st_ino == reached.st_ino) {
      other_spelling = spelled;
    }
  }
  const int listing_error = errno;
  ::closedir(listing);
  if (!exact && listing_error != 0) return ErrnoStatus(listing_error);
  *stored = exact || !other_spelling ? name : folder + *other_spelling;
  return Status::Ok();
}

Status PosixFileSystem::MakeWritable(const std::string& name) {
  // Opened without following a link, so that a link swapped in cannot pass
  // the change on to its target; the test and the change are made on the
  // same open file.
  const int fd = RetryOnInterrupt([&] {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  });
  if (fd < 0) return ErrnoStatus(errno);
  struct stat info;
  Status status;
  if (::fstat(fd, &info) != 0) {
    status = ErrnoStatus(errno);
  } else if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0 &&
             ::fchmod(fd, (info.st_mode & 07777) | S_IWUSR) != 0) {
    status = ErrnoStatus(errno);
  }
  return CloseKeepingFirstError(fd, status);
}

Status PosixFileSystem::CheckName(const std::string& name) {
  // The kernel's own limits, so that a rehearsal that only asks here fails
  // where the real call would, with the same reason. A folder that cannot
  // be asked (it does not exist) is left to the call itself.
  const size_t slash = name.find_last_of('/');
  const size_t last = slash == std::string::npos ? name.size() : name.size() - slash - 1;
  const std::string folder = FolderOf(name);
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && last > static_cast<size_t>(name_max)) return ErrnoStatus(ENAMETOOLONG);
  const long path_max = ::pathconf(folder.c_str(), _PC_PATH_MAX);
  // PATH_MAX counts the terminating NUL.
  if (path_max > 0 && name.size() >= static_cast<size_t>(path_max)) {
    return ErrnoStatus(ENAMETOOLONG);
  }
  return Status::Ok();
}

Status PosixFileSystem::SyncFolderOf(const std::string& name) {
  const std::string folder = FolderOf(name);
  int fd =
      RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return ErrnoStatus(errno);
  Status status;
  if (::fsync(fd) != 0) status = ErrnoStatus(errno);
  return CloseKeepingFirstError(fd, status);
}

Status PosixFileSystem::FullPath(const std::string& name, std::string* path) {
  if (!name.empty() && name.front() == '/') {
    *path = name;
    return Status::Ok();
  }
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ErrnoStatus(errno);
    buffer.resize(buffer.size() * 2);
  }
  std::string folder(buffer.data());
  if (folder.back() != '/') folder.push_back('/');
  *path = folder + name;
  return Status::Ok();
}

Status PosixFileSystem::ExecutablePath(std::string* path) {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return ErrnoStatus(errno);
    if (static_cast<size_t>(length) < buffer.size()) {
      path->assign(buffer.data(), static_cast<size_t>(length));
      return Status::Ok();
    }
    buffer.resize(buffer.size() * 2);  // may have been cut: try a larger buffer
  }
}

}  // namespace tambrel
