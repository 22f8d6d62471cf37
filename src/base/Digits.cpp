#include "base/Digits.h"

namespace tambrel {

void AppendFixedPoint(int64_t scaled, int decimals, std::string* out) {
  // Work on the magnitude as unsigned so that INT64_MIN has one too.
  const bool negative = scaled < 0;
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  std::string_view digits(buffer, static_cast<size_t>(result.ptr - buffer));
  // At least one digit before the point.
  std::string padded;
  if (digits.size() <= static_cast<size_t>(decimals)) {
    padded.assign(static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    padded.append(digits);
    digits = padded;
  }
  if (negative) out->push_back('-');
  const size_t integral = digits.size() - static_cast<size_t>(decimals);
  out->append(digits.substr(0, integral));
  if (decimals > 0) {
    out->push_back('.');
    out->append(digits.substr(integral));
  }
}

void AppendHex(std::string_view bytes, HexCase letter_case, std::string* out) {
  const char* digits = letter_case == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  out->reserve(out->size() + 2 * bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out->push_back(digits[byte >> 4]);
    out->push_back(digits[byte & 0x0F]);
  }
}

}  // namespace tambrel
