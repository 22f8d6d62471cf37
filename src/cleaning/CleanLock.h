#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// One clean of a name at a time. Whatever looks at a name's journal or moves
// its files (a clean, its rehearsal in a dry run, the recovery of a killed
// clean) first takes the lock of the name and holds it to the end, so that
// no second run takes a live clean's journal for a killed one's. The lock is
// FileSystem::LockFile on a lock file beside the file; a killed holder's
// lock goes with its process, and its file is taken over as it stands.

// The lock file of `file_name`: the whole name followed by ".tambrel-lock".
std::string LockName(const std::string& file_name);

// How long a clean waits for another run on the same name to end before it
// refuses: a second run started a moment after the first (a script, a
// double click) gets in once the first has ended.
inline constexpr std::chrono::milliseconds kLockWait{3000};

// How a run meets the lock of its name.
struct NameLocking {
  // The caller holds the lock already (it recovered and chose the format
  // under it): the run takes none of its own.
  bool held = false;
  // How long the run waits for another run of the name to end.
  std::chrono::milliseconds wait = kLockWait;
};

// Takes the lock of `file_name`, asking again every few tens of
// milliseconds while another run holds it, for up to `wait`; a stop
// request ends the wait. Fails with kInUse when the other run still holds
// it, and with the system's reason when the lock file cannot be made; in
// both cases `*lock` is null and nothing of the name was touched. Where the
// name's folder does not exist there is nothing to guard: that succeeds
// with `*lock` null.
Status LockClean(FileSystem& fs, const std::string& file_name, std::chrono::milliseconds wait,
                 std::unique_ptr<FileLock>* lock);

}  // namespace tambrel::cleaning
