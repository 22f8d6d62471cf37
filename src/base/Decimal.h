#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace tambrel {

// Decimal digits of integers, appended to a text: locale-free and without
// the format parsing of printf, as every text form of the program needs.

inline void AppendDecimal(int64_t value, std::string* out) {
  char buffer[24];
  out->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

inline void AppendDecimal(uint64_t value, std::string* out) {
  char buffer[24];
  out->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// `value` (not negative) with leading zeros to at least `width` digits:
// (7, 2) gives "07", (2024, 2) gives "2024".
inline void AppendZeroPadded(uint64_t value, int width, std::string* out) {
  char buffer[24];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  for (auto length = end - buffer; length < width; ++length) out->push_back('0');
  out->append(buffer, end);
}

}  // namespace tambrel
