/*
 * Converts fixed-point numbers between an int64 scaled by 10^places and an 18-byte form with two
 * decimal digits a byte. Reading and writing first put the precision and places through the same
 * check, and both report failure as a non-empty reason, so an empty string means success. The
 * caller passes the field's shape, which PackedDecimalShapeOf takes from its properties, and the
 * reader also compares it with the copy stored in the value.
 */
#include "packet/PackedDecimal.h"

#include <algorithm>
#include <limits>

#include "packet/FieldKinds.h"

namespace tambrel::packet {
namespace {

constexpr size_t kDigitBytesAt = 2;

// Places past 18 would not fit the scale of an int64 (10^18 at most).
bool PrecisionUsable(int precision, int places) {
  // Precisions 19 and 20 pass although not every number that long fits an int64; ReadPackedDecimal
  // checks the number itself.
  return precision >= 1 && precision <= static_cast<int>(kPackedFixedDigits) && places >= 0 &&
         places <= precision && places <= kMaxFixedDecimals;
}

std::string Number(int value) { return std::to_string(value); }

}  // namespace

std::optional<PackedDecimalShape> PackedDecimalShapeOf(const FieldDef& field) {
  const std::optional<int64_t> width = FieldWidth(field);
  if (!width) return std::nullopt;
  // The clamp must come before the cast: 4294967315 would narrow to 19 and look valid, but becomes
  // 65535, which PrecisionUsable refuses.
  const auto limited = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, -1, 0xFFFF)); };
  return PackedDecimalShape{limited(*width), limited(FieldDecimals(field).value_or(0))};
}

std::string PackedDecimalShapeDefect(int precision, int places) {
  if (PrecisionUsable(precision, places)) return {};
  return "fixed-point field of precision " + Number(precision) + " and " + Number(places) +
         " places: the engine's layout holds 1 to 20 digits, and this program 18 places at most";
}

std::string ReadPackedDecimal(std::string_view bytes, int precision, int places, int64_t* scaled) {
  if (bytes.size() != kPackedFixedValueBytes) return "fixed-point value is not 18 bytes";
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (std::string defect = PackedDecimalShapeDefect(precision, places); !defect.empty()) {
    return defect;
  }
  if (byte(0) != precision || byte(1) != places) {
    return "fixed-point value of precision " + Number(byte(0)) + " and " + Number(byte(1)) +
           " places in a field of precision " + Number(precision) + " and " + Number(places) +
           ": not a layout seen";
  }
  // After the digits: the precision and places again, or (seen once, in a
  // file's last value) 00 bytes there.
  const bool repeated = byte(12) == precision && byte(13) == places;
  const bool zero = byte(12) == 0 && byte(13) == 0;
  if (!repeated && !zero) return "fixed-point value with unknown bytes after its digits";
  for (size_t at = 14; at < kPackedFixedValueBytes; ++at) {
    if (byte(at) != 0) return "fixed-point value with unknown bytes after its digits";
  }
  uint64_t number = 0;
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (size_t digit = 0; digit < kPackedFixedDigits; ++digit) {
    const unsigned char pair = byte(kDigitBytesAt + digit / 2);
    const unsigned nibble = digit % 2 == 0 ? pair >> 4 : pair & 0x0F;
    // The loop runs on past the precision so that the unused nibbles are also checked to be zero.
    if (digit >= static_cast<size_t>(precision)) {
      if (nibble != 0) return "fixed-point value with digits past its precision";
      continue;
    }
    if (nibble > 9) {
      return "fixed-point value with a nibble that is no digit (a sign? no file shows one)";
    }
    // Tests before multiplying, so number * 10 + nibble cannot pass the int64 maximum,
    // 9223372036854775807. With number 922337203685477580, a nibble of 7 is accepted and 8 is
    // refused.
    if (number > (kLimit - nibble) / 10) return "fixed-point value past the range of 18 digits";
    number = number * 10 + nibble;
  }
  *scaled = static_cast<int64_t>(number);
  return {};
}

std::string AppendPackedDecimal(int64_t scaled, int precision, int places, std::string* out) {
  if (std::string defect = PackedDecimalShapeDefect(precision, places); !defect.empty()) {
    return defect;
  }
  if (scaled < 0) return "a negative fixed-point value: the engine's layout for its sign is not known";
  char digits[kPackedFixedDigits] = {};
  uint64_t rest = static_cast<uint64_t>(scaled);
  // Fills from the last digit back, which leaves leading zeros. For 180000 at precision 19,
  // digits[13] is 1 and digits[14] is 8, giving the bytes 01 80 00 00 at the end.
  for (int digit = precision - 1; digit >= 0; --digit) {
    digits[digit] = static_cast<char>(rest % 10);
    rest /= 10;
  }
  // A remainder means the number is too long; this check precedes the first push_back, so `*out`
  // is still untouched.
  if (rest != 0) {
    return "a fixed-point value of more than " + Number(precision) + " digits";
  }
  out->push_back(static_cast<char>(precision));
  out->push_back(static_cast<char>(places));
  for (size_t at = 0; at < kPackedFixedDigits; at += 2) {
    out->push_back(static_cast<char>((digits[at] << 4) | digits[at + 1]));
  }
  out->push_back(static_cast<char>(precision));
  out->push_back(static_cast<char>(places));
  out->append(4, '\0');
  return {};
}

}  // namespace tambrel::packet
