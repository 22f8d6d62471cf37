#pragma once

#include <cstddef>

#include "base/SharedBytes.h"

namespace tambrel {

// The bytes of a regular file, mapped from the system's cache of the file
// instead of read into fresh memory, for a large file read once by many
// readers (a clean reads the file it backs up).
//
// A mapping shows what the file holds now, so it is made only under a read
// lease (fcntl F_SETLEASE), which the system grants only while no one has
// the file open for writing, and which makes anyone who opens it for
// writing or cuts it wait until the holder lets go. When that happens, the
// mapping is first replaced by a private copy of its bytes at the same
// addresses, then the lease is let go: the other program goes on and these
// bytes stay what they were when they were mapped. The notice comes as
// SIGIO, whose handler this installs once, the first time; SIGIO from a
// descriptor not mapped here goes to the handler there was before, if any.
//
// A process that cannot answer in time (stopped for longer than the
// system's lease-break-time, 45 s by default) loses the lease, and the
// other program may then change or cut the file under the mapping. Pages
// cut away read as zeros instead of raising SIGBUS (a handler for SIGBUS
// is installed with the other, and passes on every other fault), and the
// bytes then say they are no longer as read (HeldBytes::StillAsRead),
// which a clean asks before it puts its file in place.
//
// Takes `fd` (a regular file open for reading only, of `size` bytes, more
// than 0) and returns the bytes, which keep it open, leased and mapped
// until the last holder lets go. Returns null, with `fd` untouched and
// still the caller's, when the file cannot be held that way: the lease is
// refused (the file is open for writing somewhere, belongs to another user,
// or lives on a file system without leases), its size is not `size`, or
// the mapping fails. The caller then reads the file.
SharedBytes MapUnderReadLease(int fd, size_t size);

// The same mapping without a lease, which nothing keeps from changing but
// which says it is as read until pages are found cut: for tests of what a
// lease lost in time leaves.
SharedBytes MapWithoutLeaseForTesting(int fd, size_t size);

// How many mappings made by MapUnderReadLease are held now, and how many
// of those a lease break has made private: for tests.
size_t MappedUnderLeaseNow();
size_t MappedAndMadePrivateNow();

}  // namespace tambrel
