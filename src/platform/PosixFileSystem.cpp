#include "platform/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tambrel {
namespace {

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

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Append(std::string_view data) override {
    if (fd_ < 0) return Status::IOError(ErrorText(EBADF));
    return WriteAll(fd_, data.data(), data.size());
  }

  Status Sync() override {
    if (fd_ < 0) return Status::IOError(ErrorText(EBADF));
    if (::fsync(fd_) != 0) return ErrnoStatus(errno);
    return Status::Ok();
  }

  Status Close() override {
    if (fd_ < 0) return Status::IOError(ErrorText(EBADF));
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return ErrnoStatus(errno);
    return Status::Ok();
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& name) {
  size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

}  // namespace

bool PosixFileSystem::FileExists(const std::string& name) {
  if (name.empty()) return false;
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode);
}

Status PosixFileSystem::RenameFile(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return ErrnoStatus(error);

  return RenameByLinking(from, to);
}

Status RenameByLinking(const std::string& from, const std::string& to) {
  // A hard link is never made over an existing entry, so link and unlink keep
  // the promise of RENAME_NOREPLACE.
  if (::link(from.c_str(), to.c_str()) != 0) return ErrnoStatus(errno);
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

  int out = RetryOnInterrupt(
      [&] { return ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  if (out < 0) return CloseKeepingFirstError(in, ErrnoStatus(errno));

  Status status;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = RetryOnInterrupt([&] { return ::read(in, buffer.data(), buffer.size()); });
    if (got < 0) {
      status = ErrnoStatus(errno);
      break;
    }
    if (got == 0) break;
    status = WriteAll(out, buffer.data(), static_cast<size_t>(got));
    if (!status.ok()) break;
  }
  // The copy may end up as the cleaned file itself, so it goes to the device.
  if (status.ok() && ::fsync(out) != 0) status = ErrnoStatus(errno);
  status = CloseKeepingFirstError(out, status);
  return CloseKeepingFirstError(in, status);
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

  // The size is only a hint: the file may change while it is read, and the
  // loop reads to the end whatever the size said.
  std::string data;
  if (info.st_size > 0) data.reserve(static_cast<size_t>(info.st_size));
  Status status;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    if (got < 0) {
      status = ErrnoStatus(errno);
      break;
    }
    if (got == 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  status = CloseKeepingFirstError(fd, status);
  if (status.ok()) contents->swap(data);
  return status;
}

Status PosixFileSystem::NewWritableFile(const std::string& name, CreateMode mode,
                                        std::unique_ptr<WritableFile>* file) {
  file->reset();
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::kMustNotExist ? O_EXCL : O_TRUNC);
  int fd = RetryOnInterrupt([&] { return ::open(name.c_str(), flags, 0666); });
  if (fd < 0) return ErrnoStatus(errno);
  *file = std::make_unique<PosixWritableFile>(fd);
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
