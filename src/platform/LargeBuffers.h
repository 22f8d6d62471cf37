#pragma once

#include <cstddef>
#include <string>

namespace tambrel {

// Buffers of many megabytes (a whole file read, a block of records, an
// encoded packet) are written once from end to end. Where the system can,
// this asks it to back `size` bytes at `data` with large pages, so that
// filling them costs a few hundred page faults instead of a quarter of a
// million. Only advice: nothing changes in what the memory holds, and it
// does nothing for small buffers or where the system has no such advice.
void AdviseLargeBuffer(void* data, size_t size);

// Reserves room for `bytes` in `*text` and gives it the advice above. Throws
// what std::string::reserve throws; `*text` is then unchanged.
void ReserveLarge(std::string* text, size_t bytes);

}  // namespace tambrel
