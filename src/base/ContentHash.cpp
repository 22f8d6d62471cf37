/*
 * Reduces a byte string to 64 bits and converts that number to and from text. Whole 32-byte blocks
 * go through four lanes, which are folded together with the length; the remaining words and then
 * single bytes are mixed in before a final scramble. The functions share no state.
 */
#include "base/ContentHash.h"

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

}  // namespace

uint64_t ContentHash(std::string_view bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  // Four lanes over 32-byte blocks, so that a large file hashes at memory speed.
  uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  for (; left >= 32; left -= 32, at += 32) {
    for (int i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], LoadWord(at + 8 * i));
  }
  uint64_t hash = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
                  RotateLeft(lanes[3], 18) + static_cast<uint64_t>(bytes.size());
  // At most 31 bytes remain: 45 bytes make one block, one word and five single bytes.
  for (; left >= 8; left -= 8, at += 8) hash = RotateLeft(hash ^ Round(0, LoadWord(at)), 27) * kPrime1;
  for (; left > 0; --left, ++at) {
    hash = RotateLeft(hash ^ (static_cast<unsigned char>(*at) * kPrime3), 11) * kPrime1;
  }
  return Avalanche(hash);
}

std::string ContentHashText(uint64_t hash) {
  std::string text(16, '0');
  // Filled from the last digit back, so 0x1f ends in "1f" after fourteen zeros.
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<size_t>(i)] = "0123456789abcdef"[hash & 15];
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
