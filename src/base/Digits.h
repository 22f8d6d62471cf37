#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace tambrel {

// Numbers and bytes as digits, appended to a text: locale-free and without
// the format parsing of printf, for every text form of the program.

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

// The shortest text that reads back to the same double, with '.' ("0.1",
// "1e+20", "inf", "nan").
inline void AppendShortestDouble(double value, std::string* out) {
  char buffer[32];
  out->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// `scaled` / 10^decimals with exactly `decimals` decimals after a '.' and at
// least one digit before it: (-5, 2) gives "-0.05", (64600, 2) "646.00".
// `decimals` is not negative.
void AppendFixedPoint(int64_t scaled, int decimals, std::string* out);

enum class HexCase { kUpper, kLower };

// Two hex digits a byte.
void AppendHex(std::string_view bytes, HexCase letter_case, std::string* out);

}  // namespace tambrel
