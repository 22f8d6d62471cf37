#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PosixFileSystem.h"

namespace tambrel {
namespace {

std::string ErrorText(int error) {
  char buffer[256];
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

Status LockErrnoStatus(int error) {
  if (error == ENOENT) return Status::NotFound(ErrorText(error));
  return Status::IOError(ErrorText(error));
}

constexpr char kHeldElsewhere[] = "The lock is held by another program";

// An open-file-description lock on the whole file: unlike the classic
// process-wide record locks, it excludes another open of the same file in
// this process too, and closing some other descriptor of the file does not
// drop it. NFS and SMB mounts pass such locks on to the server.
bool TryLockWhole(int fd, int* error) {
  struct flock whole;
  std::memset(&whole, 0, sizeof whole);
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  *error = errno;
  return false;
}

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;
  ~PosixFileLock() override {
    // Removed while still held: a holder that waits on this file finds it
    // gone from the name once it gets the lock, and starts over.
    ::unlink(name_.c_str());
    ::close(fd_);
  }

 private:
  std::string name_;
  int fd_;
};

}  // namespace

Status PosixFileSystem::LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  // A holder that lets go removes the file first, so a lock taken on a file
  // that has lost its name is worthless: then the open starts over. Twice is
  // enough unless another program keeps replacing the file.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd;
    do {
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                  0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LockErrnoStatus(errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
      const int error = errno;
      ::close(fd);
      return LockErrnoStatus(error);
    }
    if (!S_ISREG(opened.st_mode)) {
      ::close(fd);
      return Status::IOError("Not a regular file");
    }
    int error = 0;
    if (!TryLockWhole(fd, &error)) {
      ::close(fd);
      if (error == EAGAIN || error == EACCES) return Status::InUse(kHeldElsewhere);
      return LockErrnoStatus(error);
    }
    struct stat named;
    if (::lstat(name.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      *lock = std::make_unique<PosixFileLock>(name, fd);
      return Status::Ok();
    }
    ::close(fd);
  }
  return Status::InUse(kHeldElsewhere);
}

}  // namespace tambrel
