#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tambrel {

// A 64-bit hash of `bytes`, to tell whether a file still holds the bytes it
// held: any change of content or length changes it, but for a chance of one
// in 2^64. Not meant to resist someone who crafts a collision on purpose.
uint64_t ContentHash(std::string_view bytes);

// ContentHash of bytes given a piece at a time, for a file read in parts:
// Value() after any number of Add() calls is ContentHash of all the bytes
// added, in order, however they were cut. Holds at most one partial 32-byte
// block between calls, never the stream; copying a hasher forks the stream.
class ContentHasher {
 public:
  ContentHasher();

  // Appends `bytes` to the stream. Cannot fail; an empty piece changes nothing.
  void Add(std::string_view bytes);

  // The hash of everything added so far. Leaves the stream as it was: more
  // may be added after, and Value() then covers that too.
  uint64_t Value() const;

 private:
  static constexpr size_t kBlock = 32;

  uint64_t lanes_[4];
  uint64_t length_ = 0;  // every byte added, the buffered ones included
  char buffer_[kBlock];  // the start of a block that has not been completed yet
  size_t buffered_ = 0;
};

// The hash as 16 lower-case hexadecimal digits, and back; false for any
// other text.
std::string ContentHashText(uint64_t hash);
bool ParseContentHash(std::string_view text, uint64_t* hash);

}  // namespace tambrel
