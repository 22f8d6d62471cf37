#pragma once

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// How a clean tells its own files, and the user's, from whatever another
// program put under a name: a clean replaces or deletes only what these
// checks prove to be its own.

// True when `a` and `b` are one file, whatever was written to it since:
// the same device and the same file number. A rename keeps both.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// Fails with kChanged unless the entry under `name` is `expected` (the same
// file, unchanged); with the system's reason when it cannot be asked.
Status ExpectEntry(FileSystem& fs, const std::string& name, const FileIdentity& expected);

// True when `name` holds exactly `size` bytes of hash `hash`. The entry's
// size is compared first, so a file of another size is never read. A link
// has a size of its own: it is told by its identity (SameFile) instead.
bool HoldsBytes(FileSystem& fs, const std::string& name, uint64_t size, uint64_t hash);

// Deletes the clean's own file `standing` (its identity) under `name`. It is
// first moved aside, to the staged name `aside` the journal records, and
// deleted only if what moved is that file, so a file another program puts
// under the name at any moment is never deleted: that one goes back under
// the name, and kChanged is returned. `*leftover` tells that the file moved
// aside stayed there (it could not be deleted, or not be put back).
Status RemoveOwnFile(FileSystem& fs, const std::string& name, const FileIdentity& standing,
                     const std::string& aside, bool* leftover);

}  // namespace tambrel::cleaning
