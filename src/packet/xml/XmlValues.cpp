/*
 * Converts single field values between their XML attribute text and the Value variant, in both
 * directions. ParseValue and FormatValue each settle integer kinds first, then text and bytes, and
 * leave the remaining kinds to a switch, so the two must change together for a value to survive
 * the round trip. Both are strict: a text must match its form to the last byte, and a number that
 * the text form cannot hold exactly is refused rather than rounded. ParseValue reports success as
 * a bool, while FormatValue returns an empty string on success and otherwise a reason to put after
 * a subject.
 */
#include "packet/xml/XmlValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Ascii.h"
#include "base/Digits.h"
#include "packet/Calendar.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlBase64.h"
#include "packet/xml/XmlText.h"

namespace tambrel::packet::xml {
namespace {

// Reads `count` digits at `pos`.
bool ReadDigits(std::string_view text, size_t pos, size_t count, int* out) {
  // Signs and spaces are refused as well as short input, and `*out` is written only when all the
  // digits were read.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (!IsAsciiDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  *out = value;
  return true;
}

// The range of an integer kind; false for the other kinds.
bool IntegerRange(FieldKind kind, int64_t* min, int64_t* max) {
  // The limits come from the table of kinds, so reading and writing apply the same range.
  const FieldKindInfo& info = KindInfo(kind);
  if (info.value_class != ValueClass::kInteger) return false;
  *min = info.min;
  *max = info.max;
  return true;
}

// value = value * 10 + digit, refusing to pass `limit`.
bool AppendDigit(uint64_t& value, unsigned digit, uint64_t limit) {
  // Tests value * 10 + digit <= limit without computing it, since the product could overflow. With
  // the limit 9223372036854775807 and the value 922337203685477580, a 7 passes and an 8 is refused
  // because (limit - 8) / 10 is one less than the value.
  if (value > (limit - digit) / 10) return false;
  value = value * 10 + digit;
  return true;
}

// Exact decimal: '-'? digits ('.' digits)?. Decimals beyond the scale must be
// zeros, so that nothing is rounded away.
bool ParseFixed(std::string_view text, int decimals, int64_t* out) {
  // Gives the number times 10^decimals as an integer. With two decimals "-1.5" goes through 1 and
  // 15, is padded to 150 and comes out as -150; "1.230" gives 123 and "1.235" is refused.
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++pos;
  // The negative side reaches one further, so that the smallest int64_t can be read. The sign is
  // applied at the end by unsigned subtraction, which is defined for that magnitude too.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  const size_t integer_start = pos;
  while (pos < text.size() && IsAsciiDigit(text[pos])) {
    if (!AppendDigit(magnitude, static_cast<unsigned>(text[pos] - '0'), limit)) return false;
    ++pos;
  }
  // At least one digit must stand on each side of the point: ".5" fails here and "5." fails below.
  if (pos == integer_start) return false;
  int fraction_digits = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const size_t fraction_start = pos;
    for (; pos < text.size() && IsAsciiDigit(text[pos]); ++pos) {
      const unsigned digit = static_cast<unsigned>(text[pos] - '0');
      if (fraction_digits < decimals) {
        if (!AppendDigit(magnitude, digit, limit)) return false;
        ++fraction_digits;
      } else if (digit != 0) {
        return false;
      }
    }
    if (pos == fraction_start) return false;
  }
  if (pos != text.size()) return false;
  // Missing decimals are filled with zeros through AppendDigit, as this scaling can pass the limit
  // even when the written digits did not.
  for (; fraction_digits < decimals; ++fraction_digits) {
    if (!AppendDigit(magnitude, 0, limit)) return false;
  }
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Eight digits, yyyymmdd, without separators. The calendar check refuses dates such as 20230229
// before the day number is computed.
bool ParseDate(std::string_view text, int64_t* day_number) {
  int year = 0, month = 0, day = 0;
  if (text.size() != 8 || !ReadDigits(text, 0, 4, &year) || !ReadDigits(text, 4, 2, &month) ||
      !ReadDigits(text, 6, 2, &day) || !IsValidCivilDate(year, month, day)) {
    return false;
  }
  *day_number = DayNumberFromCivil({year, month, day});
  return true;
}

// hh:mm:ss with the milliseconds appended (mmm) or left out.
bool ParseTime(std::string_view text, int64_t* milliseconds) {
  int hours = 0, minutes = 0, seconds = 0, millis = 0;
  // The length test comes first because text[2] and text[5] are read directly below.
  if (text.size() != 8 && text.size() != 11) return false;
  if (!ReadDigits(text, 0, 2, &hours) || text[2] != ':' || !ReadDigits(text, 3, 2, &minutes) ||
      text[5] != ':' || !ReadDigits(text, 6, 2, &seconds)) {
    return false;
  }
  // The milliseconds follow the seconds with no separator: "01:02:03004" is 3723 seconds and 4 ms,
  // which gives 3723004.
  if (text.size() == 11 && !ReadDigits(text, 8, 3, &millis)) return false;
  // The hour 24 and the second 60 are refused, so the result stays below one day.
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  *milliseconds = ((hours * 60 + minutes) * 60 + seconds) * int64_t{1000} + millis;
  return true;
}

bool ParseDouble(std::string_view text, double* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale and takes neither leading white space nor a '+'. For "1x" it
  // stores 1 and stops at the 'x', so `*out` may have changed even though the result is false.
  const auto [ptr, error] = std::from_chars(text.data(), end, *out);
  return error == std::errc() && ptr == end;
}

int HexDigit(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits make a byte, high half first, in either case: "4a4B" gives 74 and 75, the bytes "JK".
// A bad digit leaves the bytes before it in `*bytes`, so the content counts only after true.
bool ParseHex(std::string_view text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  bytes->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// Compares representations, because == is false for two equal NaNs and true for 0.0 and -0.0.
bool SameBits(double a, double b) {
  uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

std::string BitsText(double number) {
  uint64_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  std::string text = "0x";
  // Takes four bits at a time from the top, so the text has 16 digits with leading zeros kept.
  for (int shift = 60; shift >= 0; shift -= 4) text.push_back("0123456789ABCDEF"[(bits >> shift) & 0xF]);
  return text;
}

constexpr const char* kWrongType = "holds a value of the wrong type";

}  // namespace

// The whole text must be a decimal number with at most a leading '-'. A number too large for
// int64_t fails in from_chars, a smaller one outside the kind's range in the comparison, and
// `*out` is untouched in both cases.
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t* out) {
  if (text.empty()) return false;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || value < min || value > max) return false;
  *out = value;
  return true;
}

bool ParseBoolean(std::string_view text, bool* out) {
  if (EqualsIgnoringAsciiCase(text, "true")) {
    *out = true;
  } else if (EqualsIgnoringAsciiCase(text, "false")) {
    *out = false;
  } else {
    // Only the two words are taken, in any case; "1" and "0" are no booleans here.
    return false;
  }
  return true;
}

// Decides the text form of bytes for both directions: blob kinds of bytes are Base64, other kinds
// of bytes are hexadecimal.
bool IsBase64Kind(FieldKind kind) {
  const FieldKindInfo& info = KindInfo(kind);
  return info.is_blob && info.value_class == ValueClass::kBytes;
}

// `defect` may be null and is filled only when Base64 decoding fails; other failures give no
// reason. After false, a value of a bytes kind may already be overwritten, while for the other
// kinds it is left as it was.
bool ParseValue(FieldKind kind, int decimals, std::string_view text, Value* value,
                std::string* defect) {
  int64_t min = 0, max = 0;
  if (IntegerRange(kind, &min, &max)) {
    int64_t number = 0;
    if (!ParseInteger(text, min, max, &number)) return false;
    *value = number;
    return true;
  }
  if (ClassOf(kind) == ValueClass::kText) {
    if (!IsValidUtf8(text)) return false;
    *value = std::string(text);
    return true;
  }
  if (ClassOf(kind) == ValueClass::kBytes) {
    // The buffer of a value already held is reused: blobs are large.
    std::string* bytes = std::get_if<std::string>(value);
    // A variant that holds another type gets an empty string first; one that already holds a
    // string keeps it for the decoder to refill.
    if (bytes == nullptr) bytes = &value->emplace<std::string>();
    if (!IsBase64Kind(kind)) return ParseHex(text, bytes);
    std::string reason = DecodeBase64(text, bytes);
    if (reason.empty()) return true;
    if (defect != nullptr) *defect = std::move(reason);
    return false;
  }
  switch (kind) {
    case FieldKind::kBoolean: {
      bool flag = false;
      if (!ParseBoolean(text, &flag)) return false;
      *value = flag;
      return true;
    }
    case FieldKind::kFloat:
    case FieldKind::kMoney: {
      double number = 0;
      if (!ParseDouble(text, &number)) return false;
      *value = number;
      return true;
    }
    case FieldKind::kFixed: {
      int64_t scaled = 0;
      if (!ParseFixed(text, decimals, &scaled)) return false;
      *value = scaled;
      return true;
    }
    case FieldKind::kDate: {
      int64_t day_number = 0;
      if (!ParseDate(text, &day_number)) return false;
      *value = day_number;
      return true;
    }
    case FieldKind::kTime: {
      int64_t milliseconds = 0;
      if (!ParseTime(text, &milliseconds)) return false;
      *value = milliseconds;
      return true;
    }
    case FieldKind::kDateTime: {
      int64_t day_number = 0, milliseconds = 0;
      // The date alone is midnight (seen in every value of a column).
      if (text.size() == 8) {
        // The milliseconds stay 0. In the longer form the size test guards the read of text[8],
        // and the time after the 'T' may again have its milliseconds or leave them out.
        if (!ParseDate(text, &day_number)) return false;
      } else if (text.size() < 9 || text[8] != 'T' || !ParseDate(text.substr(0, 8), &day_number) ||
                 !ParseTime(text.substr(9), &milliseconds)) {
        return false;
      }
      *value = static_cast<double>(day_number * kMillisecondsPerDay + milliseconds);
      return true;
    }
    default:
      return false;
  }
}

// Each branch first checks that the variant holds the type that ParseValue stores for the kind,
// and refuses it otherwise instead of converting. `*text` is meaningful only when the result is
// empty: a refused NaN has already been written to it.
std::string FormatValue(FieldKind kind, int decimals, const Value& value, std::string* text) {
  int64_t min = 0, max = 0;
  if (IntegerRange(kind, &min, &max)) {
    const int64_t* number = std::get_if<int64_t>(&value);
    if (!number) return kWrongType;
    if (*number < min || *number > max) {
      return "holds " + std::to_string(*number) + ", out of range";
    }
    *text = std::to_string(*number);
    return {};
  }
  if (ClassOf(kind) == ValueClass::kText || ClassOf(kind) == ValueClass::kBytes) {
    const std::string* bytes = std::get_if<std::string>(&value);
    if (!bytes) return kWrongType;
    if (ClassOf(kind) == ValueClass::kBytes) {
      text->clear();
      if (IsBase64Kind(kind)) {
        AppendBase64(*bytes, text);
      } else {
        AppendHex(*bytes, HexCase::kUpper, text);
      }
    } else if (std::string reason = UnwritableTextReason(*bytes); !reason.empty()) {
      return reason;
    } else {
      *text = *bytes;
    }
    return {};
  }
  switch (kind) {
    case FieldKind::kBoolean: {
      const bool* flag = std::get_if<bool>(&value);
      if (!flag) return kWrongType;
      *text = *flag ? "TRUE" : "FALSE";
      return {};
    }
    case FieldKind::kFloat:
    case FieldKind::kMoney: {
      const double* number = std::get_if<double>(&value);
      if (!number) return kWrongType;
      text->clear();
      AppendShortestDouble(*number, text);
      // Every finite double and both infinities come back from their
      // shortest text; a NaN comes back only as the one NaN of its sign
      // that the parser makes, so another payload would be lost: only a NaN
      // needs reading back.
      double read_back = 0;
      if (std::isnan(*number) &&
          (!ParseDouble(*text, &read_back) || !SameBits(read_back, *number))) {
        return "holds a NaN (bits " + BitsText(*number) + ") that the XML form cannot give back";
      }
      return {};
    }
    case FieldKind::kFixed: {
      const int64_t* scaled = std::get_if<int64_t>(&value);
      if (!scaled) return kWrongType;
      // Checked here because the scale comes from the caller and not from the value; the formatter
      // below then gets one between 0 and kMaxFixedDecimals.
      if (decimals < 0 || decimals > kMaxFixedDecimals) return "has an unusable scale";
      text->clear();
      AppendFixedPoint(*scaled, decimals, text);
      return {};
    }
    case FieldKind::kDate: {
      const int64_t* day_number = std::get_if<int64_t>(&value);
      if (!day_number) return kWrongType;
      if (!IsDayNumberInRange(*day_number)) {
        return "holds day number " + std::to_string(*day_number) + ", outside years 1..9999";
      }
      text->clear();
      AppendDateDigits(*day_number, "", text);
      return {};
    }
    case FieldKind::kTime: {
      const int64_t* milliseconds = std::get_if<int64_t>(&value);
      if (!milliseconds) return kWrongType;
      // The same range that ParseTime can produce, so whatever is written here can be read again.
      if (*milliseconds < 0 || *milliseconds >= kMillisecondsPerDay) {
        return "holds " + std::to_string(*milliseconds) + " ms, not a time of day";
      }
      text->clear();
      AppendTimeDigits(*milliseconds, "", text);
      return {};
    }
    case FieldKind::kDateTime: {
      const double* stamp = std::get_if<double>(&value);
      if (!stamp) return kWrongType;
      // The text form has whole milliseconds: check the day of the rounded
      // stamp first (so that the message names the range), then refuse any
      // fraction rather than round it away.
      const double rounded = std::round(*stamp);
      // The cast to int64_t below is defined only for values that fit. NaN and the infinities fail
      // isfinite, and 1e18 lies under the int64_t maximum of about 9.2e18.
      const bool representable = std::isfinite(rounded) && rounded >= 0 && rounded < 1e18;
      if (!representable ||
          !IsDayNumberInRange(static_cast<int64_t>(rounded) / kMillisecondsPerDay)) {
        std::string shown;
        AppendShortestDouble(*stamp, &shown);
        return "holds " + shown + ", outside years 1..9999";
      }
      if (rounded != *stamp) {
        std::string shown;
        AppendShortestDouble(*stamp, &shown);
        return "holds " + shown + ", a fraction of a millisecond the XML form cannot write";
      }
      const int64_t total = static_cast<int64_t>(rounded);
      text->clear();
      // The total is not negative here, so division and remainder split it cleanly: whole days
      // before the 'T', and less than one day of milliseconds after it.
      AppendDateDigits(total / kMillisecondsPerDay, "", text);
      text->push_back('T');
      AppendTimeDigits(total % kMillisecondsPerDay, "", text);
      return {};
    }
    default:
      return "has a kind whose values the XML form cannot hold";
  }
}

}  // namespace tambrel::packet::xml
