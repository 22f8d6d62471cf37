#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace tambrel {

// Numbers and bytes as digits, appended to a text: locale-free and without
// the format parsing of printf, for every text form of the program.

// 10^0 to 10^19: every power of ten a uint64 holds (an int64 holds those
// up to 10^18).
inline constexpr std::array<uint64_t, 20> kPowersOfTen = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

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

// The number of decimal digits of `value`: 1 for 0, 20 for the largest.
inline int DecimalDigitCount(uint64_t value) {
  int count = 1;
  for (; value >= 10'000; value /= 10'000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1'000);
}

// "00" to "99": two digits a division, half the divisions of one at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of `value` (below 100) at `first`.
inline void WriteDigitPair(uint64_t value, char* first) {
  first[0] = kDigitPairs[2 * value];
  first[1] = kDigitPairs[2 * value + 1];
}

// As AppendZeroPadded, into the characters from `first` on, which must have
// room for max(`width`, DecimalDigitCount(value)) of them; returns the end
// of what it wrote.
inline char* WriteZeroPadded(uint64_t value, int width, char* first) {
  const int digits = DecimalDigitCount(value);
  char* const end = first + (width > digits ? width : digits);
  char* p = end;
  for (; value >= 100; value /= 100) {
    p -= 2;
    WriteDigitPair(value % 100, p);
  }
  if (value >= 10) {
    p -= 2;
    WriteDigitPair(value, p);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  while (p != first) *--p = '0';
  return end;
}

// The shortest text that reads back to the same double, with '.' ("0.1",
// "1e+20", "inf", "nan").
inline void AppendShortestDouble(double value, std::string* out) {
  char buffer[32];
  out->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// `value` as printf's "%.15g" writes it in the C locale, with `point` for
// the decimal point: at most 15 significant digits, trailing zeros dropped,
// an exponent of at least two digits when it is below -4 or above 14
// ("0.333333333333333", "1e+20", "1.5e-07", "-0", "-inf", "nan"). Exact:
// the digits are those of the double's own value rounded half to even.
void AppendGeneral15(double value, char point, std::string* out);

// `scaled` / 10^decimals with exactly `decimals` decimals after a '.' and at
// least one digit before it: (-5, 2) gives "-0.05", (64600, 2) "646.00".
// `decimals` is not negative.
void AppendFixedPoint(int64_t scaled, int decimals, std::string* out);

enum class HexCase { kUpper, kLower };

// Two hex digits a byte.
void AppendHex(std::string_view bytes, HexCase letter_case, std::string* out);

}  // namespace tambrel
