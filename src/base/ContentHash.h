#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tambrel {

// A 64-bit hash of `bytes`, to tell whether a file still holds the bytes it
// held: any change of content or length changes it, but for a chance of one
// in 2^64. Not meant to resist someone who crafts a collision on purpose.
uint64_t ContentHash(std::string_view bytes);

// The hash as 16 lower-case hexadecimal digits, and back; false for any
// other text.
std::string ContentHashText(uint64_t hash);
bool ParseContentHash(std::string_view text, uint64_t* hash);

}  // namespace tambrel
