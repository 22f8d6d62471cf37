/*
 * Turns one stored field value into the text a dump shows, appending it to the caller's string.
 * AppendValueText maps the field's kind to a value class, takes the matching alternative of the
 * variant and passes it to the append function for that class; a date-time is put together from
 * the date and time functions. A failing call leaves the output as it was, because the checks come
 * before the first append and a date-time is assembled in a local string.
 */
#include "review/ValueText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <variant>

#include "base/Digits.h"
#include "packet/Calendar.h"
#include "packet/TextEncoding.h"

namespace tambrel::review {
namespace {

using packet::FieldDef;
using packet::Value;
using packet::ValueClass;

// DECIMALS beyond this is surely a damaged definition: an int64 holds at most
// 19 digits, so every further decimal would only be another leading zero.
constexpr int64_t kMaxDumpedDecimals = 255;

Status Mismatch(const FieldDef& field) {
  return Status::InvalidArgument("field " + field.name +
                                 ": stored value does not suit the field's kind");
}

Status OutOfRange(const FieldDef& field, std::string_view what) {
  return Status::InvalidArgument("field " + field.name + ": " + std::string(what) +
                                 " out of range");
}

// The NaNs a text reads back as ("nan", "-nan"): only others need their bits.
constexpr uint64_t kPlainNan = 0x7ff8000000000000;
constexpr uint64_t kPlainNegativeNan = 0xfff8000000000000;

// Writes exactly `digits` digits, highest first, keeping leading zeros: for 4 digits the shifts
// run 12, 8, 4, 0. Bits above those digits are dropped, and `digits` must not exceed 16, the width
// of the value.
void AppendHexDigits(uint64_t value, int digits, bool upper, std::string* out) {
  const char* const alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(alphabet[(value >> shift) & 0xF]);
  }
}

}  // namespace

// `done` is the end of what has been written, and each search covers only the rest, so its result
// needs `done` added. For the bytes a, FF, b the first search stops at 1 and done becomes 2; the
// next gives 2 + 1 = 3, the size, which ends the loop and leaves b for the last append.
void AppendShownText(std::string_view text, std::string* out) {
  size_t done = 0;
  for (size_t bad = packet::FirstInvalidUtf8(text); bad < text.size();
       bad = done + packet::FirstInvalidUtf8(text.substr(done))) {
    out->append(text.substr(done, bad - done));
    if (packet::FindSurrogate(text, bad) == bad) {
      out->append("\\u");
      AppendHexDigits(packet::SurrogateAt(text, bad), 4, true, out);
      done = bad + 3;
    } else {
      out->append("\\x");
      AppendHexDigits(static_cast<unsigned char>(text[bad]), 2, true, out);
      done = bad + 1;
    }
  }
  out->append(text.substr(done));
}

// Where the dump writes numbers in plain decimal notation, at most about 30
// characters: below, and from, it takes an exponent.
constexpr double kPlainNotationFrom = 1e-6;
constexpr double kPlainNotationBelow = 1e21;

void AppendShownDouble(double value, std::string* out) {
  // Plain decimal notation wherever it stays short: the shortest digits
  // that read back, but 33000000 rather than 3.3e+07.
  const double magnitude = std::fabs(value);
  // Zero lies below the lower limit and has to be let in separately, or it would go to the
  // exponent branch.
  if (std::isfinite(value) && (magnitude == 0 || (magnitude >= kPlainNotationFrom &&
                                                   magnitude < kPlainNotationBelow))) {
    // Values below 1e21 have at most 21 digits before the point, and those near 1e-6 need about 25
    // characters, so the conversion cannot run out of room and its error code is not looked at.
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out->append(buffer, written.ptr);
  } else {
    AppendShortestDouble(value, out);
  }
  const auto bits = std::bit_cast<uint64_t>(value);
  if (std::isnan(value) && bits != kPlainNan && bits != kPlainNegativeNan) {
    out->append(" (bits ");
    AppendHexDigits(bits, 16, false, out);
    out->push_back(')');
  }
}

bool AppendDate(int64_t day_number, std::string* out) {
  if (!packet::IsDayNumberInRange(day_number)) return false;
  packet::AppendDateDigits(day_number, "-", out);
  return true;
}

bool AppendTime(int64_t milliseconds, std::string* out) {
  if (milliseconds < 0 || milliseconds >= packet::kMillisecondsPerDay) return false;
  packet::AppendTimeDigits(milliseconds, ".", out);
  return true;
}

bool AppendDateTime(double milliseconds, std::string* out) {
  // Day numbers stop at 9999-12-31 (about 3.7e6), so every whole millisecond
  // of the range is exact in a double; a fraction rounds to the nearest one.
  if (!std::isfinite(milliseconds) || milliseconds < 0 || milliseconds > 1e15) return false;
  // Rounding comes before the split so that it can carry into the next day: 86399999.6 becomes
  // 86400000, which is day 1 at midnight and not a time past the end of day 0.
  const auto total = static_cast<int64_t>(std::llround(milliseconds));
  const int64_t day = total / packet::kMillisecondsPerDay;
  if (!packet::IsDayNumberInRange(day)) return false;
  std::string text;
  if (!AppendDate(day, &text)) return false;
  text.push_back('T');
  if (!AppendTime(total % packet::kMillisecondsPerDay, &text)) return false;
  out->append(text);
  return true;
}

Status AppendValueText(const FieldDef& field, const Value& value, std::string* out) {
  const packet::ValueClass value_class = packet::ClassOf(field.kind);
  // Tested before null, so that a nested field fails even when its value is null.
  if (value_class == ValueClass::kNested) {
    return Status::InvalidArgument("field " + field.name +
                                   " is a nested field, whose values cannot be shown");
  }
  // Success with nothing appended, the same text as for an empty string; a caller that must tell
  // them apart has to look at the value.
  if (packet::IsNull(value)) return Status::Ok();

  const auto* integer = std::get_if<int64_t>(&value);
  const auto* real = std::get_if<double>(&value);
  const auto* text = std::get_if<std::string>(&value);
  switch (value_class) {
    case ValueClass::kInteger:
      if (integer == nullptr) return Mismatch(field);
      AppendDecimal(*integer, out);
      return Status::Ok();
    case ValueClass::kBoolean: {
      const auto* flag = std::get_if<bool>(&value);
      if (flag == nullptr) return Mismatch(field);
      out->append(*flag ? "TRUE" : "FALSE");
      return Status::Ok();
    }
    case ValueClass::kFloat:
      if (real == nullptr) return Mismatch(field);
      AppendShownDouble(*real, out);
      return Status::Ok();
    case ValueClass::kFixed: {
      if (integer == nullptr) return Mismatch(field);
      // A field without DECIMALS counts as having 0. The range is checked on the 64-bit number,
      // before the cast to int could change it.
      const int64_t decimals = packet::FieldDecimals(field).value_or(0);
      if (decimals < 0 || decimals > kMaxDumpedDecimals) return OutOfRange(field, "DECIMALS");
      AppendFixedPoint(*integer, static_cast<int>(decimals), out);
      return Status::Ok();
    }
    case ValueClass::kDate:
      if (integer == nullptr) return Mismatch(field);
      if (!AppendDate(*integer, out)) return OutOfRange(field, "date");
      return Status::Ok();
    case ValueClass::kTime:
      if (integer == nullptr) return Mismatch(field);
      if (!AppendTime(*integer, out)) return OutOfRange(field, "time");
      return Status::Ok();
    case ValueClass::kDateTime:
      if (real == nullptr) return Mismatch(field);
      if (!AppendDateTime(*real, out)) return OutOfRange(field, "date-time");
      return Status::Ok();
    case ValueClass::kText:
      if (text == nullptr) return Mismatch(field);
      AppendShownText(*text, out);
      return Status::Ok();
    case ValueClass::kBytes:
    case ValueClass::kOpaque:  // kind 27: its bytes as read, having no known text
      if (text == nullptr) return Mismatch(field);
      AppendHex(*text, HexCase::kLower, out);
      return Status::Ok();
    case ValueClass::kNone:
    case ValueClass::kNested:
      break;
  }
  return Status::InvalidArgument("field " + field.name + " has no kind, so no value to show");
}

}  // namespace tambrel::review
