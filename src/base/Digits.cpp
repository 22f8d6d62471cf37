#include "base/Digits.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tambrel {
namespace {

constexpr int kGeneralDigits = 15;
constexpr uint64_t kSmallest15Digits = 100'000'000'000'000;  // 10^14
constexpr uint64_t kSmallest16Digits = 10 * kSmallest15Digits;

// An unsigned 128-bit number in two halves. Written out rather than as
// __int128, which the 32-bit Windows build does not have.
struct Wide {
  uint64_t high;
  uint64_t low;
};

Wide Multiply(uint64_t a, uint64_t b) {
  constexpr uint64_t kLow32 = 0xFFFF'FFFF;
  const uint64_t low_low = (a & kLow32) * (b & kLow32);
  const uint64_t high_low = (a >> 32) * (b & kLow32);
  const uint64_t low_high = (a & kLow32) * (b >> 32);
  const uint64_t high_high = (a >> 32) * (b >> 32);
  // At most 2^64 - 1: no carry is lost.
  const uint64_t middle = (low_low >> 32) + (high_low & kLow32) + low_high;
  return Wide{high_high + (high_low >> 32) + (middle >> 32), (middle << 32) | (low_low & kLow32)};
}

// `wide` / 2^shift for a shift of 1 to 127: the whole part, and of the
// fraction cut off its first bit (a half) and whether any later bit is set.
// False when the whole part does not fit 64 bits.
struct Quotient {
  uint64_t whole = 0;
  bool half = false;       // the first bit shifted out
  bool past_half = false;  // any later bit shifted out
};
bool ShiftRight(Wide wide, int shift, Quotient* quotient) {
  if (shift < 64) {
    if ((wide.high >> shift) != 0) return false;
    quotient->whole = (wide.high << (64 - shift)) | (wide.low >> shift);
    quotient->half = ((wide.low >> (shift - 1)) & 1) != 0;
    quotient->past_half = (wide.low & ((uint64_t{1} << (shift - 1)) - 1)) != 0;
  } else if (shift == 64) {
    quotient->whole = wide.high;
    quotient->half = (wide.low >> 63) != 0;
    quotient->past_half = (wide.low << 1) != 0;
  } else {
    const int high_shift = shift - 64;
    quotient->whole = wide.high >> high_shift;
    quotient->half = ((wide.high >> (high_shift - 1)) & 1) != 0;
    quotient->past_half =
        wide.low != 0 || (wide.high & ((uint64_t{1} << (high_shift - 1)) - 1)) != 0;
  }
  return true;
}

// A positive double rounded half to even to 15 significant digits:
// 10^14 <= *digits < 10^15, the value being about *digits * 10^(*exponent - 14).
// Done exactly in 64-bit arithmetic: the double is mantissa / 2^shift, so
// the digits are mantissa * 10^scale / 2^shift rounded. False for what that
// does not cover (subnormals, infinities, NaN, from 2^52 up, below about
// 1.5e-5); those are left to the library.
bool RoundTo15Digits(double value, uint64_t* digits, int* exponent) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased_exponent == 0 || biased_exponent == 0x7FF) return false;
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int shift = 1075 - biased_exponent;
  if (shift <= 0) return false;
  // The decimal exponent from the binary one, floor(log2 value) * log10(2)
  // rounded down (1233 / 4096 is log10(2) closely enough for these
  // exponents): the right one or one below it, so that the scale gives 15
  // or 16 digits. Anything else is refused below.
  const int binary_exponent = 52 - shift;
  const int scale = kGeneralDigits - 1 - ((binary_exponent * 1233) >> 12);
  if (scale < 0 || scale >= static_cast<int>(kPowersOfTen.size())) return false;
  Quotient scaled;
  if (!ShiftRight(Multiply(mantissa, kPowersOfTen[static_cast<size_t>(scale)]), shift, &scaled)) {
    return false;
  }
  uint64_t kept = scaled.whole;
  *exponent = kGeneralDigits - 1 - scale;
  bool round_up = false;
  if (kept >= kSmallest16Digits) {
    // One digit too many: the last one goes, and with what was cut off
    // already it decides the rounding.
    const uint64_t dropped = kept % 10;
    kept /= 10;
    ++*exponent;
    round_up =
        dropped > 5 || (dropped == 5 && (scaled.half || scaled.past_half || (kept & 1) != 0));
  } else {
    round_up = scaled.half && (scaled.past_half || (kept & 1) != 0);
  }
  if (kept < kSmallest15Digits || kept >= kSmallest16Digits) return false;
  if (round_up && ++kept == kSmallest16Digits) {
    // 15 nines rounded up: exactly the next power of ten.
    kept = kSmallest15Digits;
    ++*exponent;
  }
  *digits = kept;
  return true;
}

// The 15 digits of 10^14 <= value < 10^15 at `first`: two independent
// halves of eight digits (the first with a leading zero, written one
// before `first`), so that fewer divisions wait on one another.
void Write15Digits(uint64_t value, char* first) {
  constexpr uint64_t kEightDigits = 100'000'000;
  const uint64_t halves[2] = {value / kEightDigits, value % kEightDigits};
  char* at = first - 1;
  for (const uint64_t half : halves) {
    const auto eight = static_cast<uint32_t>(half);
    const uint32_t high = eight / 10'000;
    const uint32_t low = eight % 10'000;
    WriteDigitPair(high / 100, at);
    WriteDigitPair(high % 100, at + 2);
    WriteDigitPair(low / 100, at + 4);
    WriteDigitPair(low % 100, at + 6);
    at += 8;
  }
}

// Copies `count` (at most 15) digits: always 16 bytes, which the buffers
// below have room for, as one move of fixed size is quicker than a call
// for a size known only now.
constexpr int kCopied = 16;
char* CopyDigits(const char* from, int count, char* to) {
  std::memcpy(to, from, kCopied);
  return to + count;
}

}  // namespace

void AppendGeneral15(double value, char point, std::string* out) {
  if (value == 0) {
    out->append(std::signbit(value) ? "-0" : "0");
    return;
  }
  uint64_t rounded = 0;
  int exponent = 0;
  if (!RoundTo15Digits(std::abs(value), &rounded, &exponent)) {
    // The library's own "%.15g" without a locale: slower, and for the
    // values that seldom occur.
    char buffer[32];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                              kGeneralDigits)
                    .ptr;
    const size_t start = out->size();
    out->append(buffer, end);
    if (point != '.') {
      for (size_t i = start; i < out->size(); ++i) {
        if ((*out)[i] == '.') (*out)[i] = point;
      }
    }
    return;
  }

  char written[1 + kGeneralDigits + kCopied] = {};
  char* const digits = written + 1;
  Write15Digits(rounded, digits);
  // The digits up to the last that is not a zero. A scan of all of them
  // rather than a loop that stops, whose end the processor cannot foresee.
  int length = 0;
  for (int i = 0; i < kGeneralDigits; ++i) length = digits[i] != '0' ? i + 1 : length;

  // At most "-0.0000" and 15 digits, or "-d.", 14 digits and "e-dd"; and
  // room for the last copy's extra bytes.
  char text[32 + kCopied];
  char* end = text;
  if (value < 0) *end++ = '-';
  if (exponent < -4 || exponent >= kGeneralDigits) {
    *end++ = digits[0];
    if (length > 1) {
      *end++ = point;
      end = CopyDigits(digits + 1, length - 1, end);
    }
    *end++ = 'e';
    *end++ = exponent < 0 ? '-' : '+';
    end = WriteZeroPadded(static_cast<uint64_t>(exponent < 0 ? -exponent : exponent), 2, end);
  } else if (exponent >= 0) {
    const int whole = exponent + 1;
    end = CopyDigits(digits, whole, end);
    if (length > whole) {
      *end++ = point;
      end = CopyDigits(digits + whole, length - whole, end);
    }
  } else {
    *end++ = '0';
    *end++ = point;
    for (int zeros = -exponent - 1; zeros > 0; --zeros) *end++ = '0';
    end = CopyDigits(digits, length, end);
  }
  out->append(text, end);
}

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
