/*
 * Takes a name's lock by asking for its lock file until it is free, the wait runs out or a stop is
 * requested.
 */
#include "cleaning/CleanLock.h"

#include <thread>

#include "base/StopRequest.h"

namespace tambrel::cleaning {
namespace {

constexpr std::chrono::milliseconds kAskAgain{25};

}  // namespace

std::string LockName(const std::string& file_name) { return file_name + ".tambrel-lock"; }

Status LockClean(FileSystem& fs, const std::string& file_name, std::chrono::milliseconds wait,
                 std::unique_ptr<FileLock>* lock) {
  lock->reset();
  const auto give_up = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const Status status = fs.LockFile(LockName(file_name), lock);
    if (status.IsNotFound()) return Status::Ok();
    if (status.code() != Status::Code::kInUse) return status;
    // Tested after the attempt, so a wait of zero still asks once; 3000 ms allows about 120 tries,
    // 25 ms apart.
    if (StopRequested() != 0 || std::chrono::steady_clock::now() >= give_up) return status;
    std::this_thread::sleep_for(kAskAgain);
  }
}

}  // namespace tambrel::cleaning
