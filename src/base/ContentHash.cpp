#include "base/ContentHash.h"

#include <algorithm>
#include <cstring>

namespace tambrel {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;

// `bits` must be 1 to 63: 0 would shift by 64, which is undefined.
constexpr uint64_t RotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

uint64_t LoadWord(const char* at) {
  uint64_t word;
  // Copied because `at` need not be aligned for a uint64_t.
  std::memcpy(&word, at, sizeof word);
  return word;  // the byte order of the machine: the hash is only compared here
}

uint64_t Round(uint64_t lane, uint64_t word) {
  return RotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

// Spreads every input bit over the whole result.
uint64_t Avalanche(uint64_t value) {
  // Each step is reversible (the multipliers are odd), so different values stay different.
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

// Four lanes over 32-byte blocks, so that a large file hashes at memory speed.
// The lanes live in locals for the loop: written through the member array,
// every store could alias the bytes read and would go to memory each block.
void HashBlocks(uint64_t (&lanes)[4], const char* at, size_t blocks) {
  uint64_t lane0 = lanes[0], lane1 = lanes[1], lane2 = lanes[2], lane3 = lanes[3];
  for (; blocks > 0; --blocks, at += 32) {
    lane0 = Round(lane0, LoadWord(at));
    lane1 = Round(lane1, LoadWord(at + 8));
    lane2 = Round(lane2, LoadWord(at + 16));
    lane3 = Round(lane3, LoadWord(at + 24));
  }
  lanes[0] = lane0;
  lanes[1] = lane1;
  lanes[2] = lane2;
  lanes[3] = lane3;
}

}  // namespace

ContentHasher::ContentHasher() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentHasher::Add(std::string_view bytes) {
  if (bytes.empty()) return;  // and data() may then be null, which memcpy must not see
  const char* at = bytes.data();
  size_t left = bytes.size();
  length_ += left;
  if (buffered_ > 0) {
    const size_t taken = std::min(left, kBlock - buffered_);
    std::memcpy(buffer_ + buffered_, at, taken);
    buffered_ += taken;
    at += taken;
    left -= taken;
    if (buffered_ < kBlock) return;
    HashBlocks(lanes_, buffer_, 1);
    buffered_ = 0;
  }
  // The whole blocks straight from the caller's bytes: a large piece is not
  // copied, only its last partial block.
  const size_t blocks = left / kBlock;
  HashBlocks(lanes_, at, blocks);
  at += blocks * kBlock;
  left -= blocks * kBlock;
  std::memcpy(buffer_, at, left);
  buffered_ = left;
}

uint64_t ContentHasher::Value() const {
  uint64_t hash = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) + RotateLeft(lanes_[2], 12) +
                  RotateLeft(lanes_[3], 18) + length_;
  const char* at = buffer_;
  size_t left = buffered_;
  for (; left >= 8; left -= 8, at += 8) {
    hash = RotateLeft(hash ^ Round(0, LoadWord(at)), 27) * kPrime1;
  }
  for (; left > 0; --left, ++at) {
    hash = RotateLeft(hash ^ (static_cast<unsigned char>(*at) * kPrime3), 11) * kPrime1;
  }
  return Avalanche(hash);
}

uint64_t ContentHash(std::string_view bytes) {
  ContentHasher hasher;
  hasher.Add(bytes);
  return hasher.Value();
}

std::string ContentHashText(uint64_t hash) {
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4)
    text[static_cast<size_t>(i)] = "0123456789abcdef"[hash & 15];
  return text;
}

bool ParseContentHash(std::string_view text, uint64_t* hash) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      // Upper-case digits are refused too, and `*hash` stays untouched.
      return false;
    }
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  *hash = value;
  return true;
}

}  // namespace tambrel
