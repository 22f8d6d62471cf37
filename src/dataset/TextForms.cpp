/*
 * Converts field values to text and text back to values, by the value class of the field's kind.
 * ShapeOf first reduces a field definition to the width, scale and name that conversion needs.
 * ToText and FromText then choose by class: free functions handle numbers and cuts, and the
 * patterns compiled in the constructor handle dates and times. Integer and fixed-point parsing
 * gathers an unsigned magnitude apart from its sign, so that the whole int64 range can be reached.
 * Unsuitable text or stored values end in an EDatabaseError, unusable settings in
 * std::invalid_argument.
 */
#include "dataset/TextForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/Ascii.h"
#include "base/Digits.h"
#include "dataset/DatabaseError.h"
#include "packet/Calendar.h"
#include "packet/TextEncoding.h"

namespace tambrel::dataset {

using packet::FieldKindInfo;
using packet::KindInfo;
using packet::Value;
using packet::ValueClass;

namespace {

using packet::kMaxFixedDecimals;

// The largest double whose 15-digit form still reads back: the 15-digit
// rounding of anything above it exceeds the largest double.
constexpr double kLargestShortDouble = 1.79769313486231e308;

// The largest magnitude of an int64 of either sign.
constexpr uint64_t kInt64MaxMagnitude = uint64_t{std::numeric_limits<int64_t>::max()};
// The negative side reaches one further: -9223372036854775808 is accepted, the same digits without
// the sign are not.
uint64_t MagnitudeLimit(bool negative) { return kInt64MaxMagnitude + (negative ? 1 : 0); }

int64_t Signed(uint64_t magnitude, bool negative) {
  // Through unsigned arithmetic so that -2^63 needs no overflowing negation.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Negated as unsigned, where wrapping is defined: the lowest int64 gives 2^63, which no int64 can
// hold.
uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text and lives no longer than it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

size_t CountDigits(std::string_view text, size_t pos) {
  size_t count = 0;
  while (pos + count < text.size() && IsAsciiDigit(text[pos + count])) ++count;
  return count;
}

// --- Messages ---

[[noreturn]] void Fail(std::string message) { throw EDatabaseError(message); }

// "'<text>' is not a valid <what>".
[[noreturn]] void FailInvalid(std::string_view text, std::string_view what) {
  std::string message = "'";
  message.append(text).append("' is not a valid ").append(what);
  Fail(std::move(message));
}

// "'<text>' is not a valid <what> value for field '<name>'".
[[noreturn]] void FailInvalidValue(std::string_view text, std::string_view what,
                                   const FieldShape& field) {
  std::string message = "'";
  message.append(text).append("' is not a valid ").append(what);
  message.append(" value for field '").append(field.name).append("'");
  Fail(std::move(message));
}

[[noreturn]] void FailInteger(std::string_view text, const FieldShape& field) {
  FailInvalidValue(text, "integer", field);
}

// Fixed-point fields use this message too, for malformed text as well as for numbers out of range.
[[noreturn]] void FailFloat(std::string_view text, const FieldShape& field) {
  FailInvalidValue(text, "floating point", field);
}

[[noreturn]] void FailNotAString(const FieldShape& field) {
  Fail("Cannot access field '" + field.name + "' as type String");
}

// Base kind 27: no file shows what its bytes mean, so it has no text.
[[noreturn]] void FailNoKnownText(const FieldShape& field) {
  Fail("Field '" + field.name + "' is of base kind 27, whose text form is not known");
}

// For a value already held by the field that has no text form, as opposed to text that cannot be
// stored.
[[noreturn]] void FailStored(const FieldShape& field, std::string_view what) {
  Fail("Field '" + field.name + "' holds no valid " + std::string(what));
}

// --- Numbers ---

// Up to 18 digits cannot overflow an int64: no check per digit.
constexpr size_t kDigitsThatFit = 18;

// An optional sign and decimal digits, within int64.
bool ParseWhole(std::string_view text, int64_t* value) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Refuses a lone sign as well as empty text; the digit loop below would run zero times and
  // accept either as 0.
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  if (text.size() <= kDigitsThatFit) {
    for (const char c : text) {
      if (!IsAsciiDigit(c)) return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
  } else {
    // from_chars stops at the first character it cannot use and still reports success, so the
    // digits are counted beforehand. It reports overflow of 64 unsigned bits itself; numbers
    // between 2^63 and 2^64 are caught by the limit. Leading zeros may make the text longer than
    // 19 digits without harm to the value.
    if (CountDigits(text, 0) != text.size()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec != std::errc{} || magnitude > MagnitudeLimit(negative)) return false;
  }
  *value = Signed(magnitude, negative);
  return true;
}

}  // namespace

// --- The lossy steps ---

int FixedTextDecimals(int decimals) {
  return std::min(std::clamp(decimals, 0, kMaxFixedDecimals), kFixedTextDecimals);
}

bool RescaleFixed(int64_t value, int from, int to, int64_t* result) {
  if (to >= from) {
    // The difference of the scales is an index into the table of powers, hence the precondition
    // that both lie within 0 to 18.
    const auto factor = static_cast<int64_t>(kPowersOfTen[static_cast<size_t>(to - from)]);
    // Tested by division before multiplying, since signed overflow is undefined. With a factor of
    // 10, 922337203685477580 passes and 922337203685477581 is refused.
    if (value > std::numeric_limits<int64_t>::max() / factor ||
        value < std::numeric_limits<int64_t>::min() / factor) {
      return false;
    }
    *result = value * factor;
    return true;
  }
  const auto divisor = static_cast<int64_t>(kPowersOfTen[static_cast<size_t>(from - to)]);
  // The remainder is compared with what it lacks to a full divisor. 12345 from 3 decimals to 2
  // gives quotient 1234 and remainder 5; 5 is not less than 10 - 5, so the result is 1235. -12345
  // gives -1234 and -5, and moves away from zero to -1235.
  const int64_t quotient = value / divisor;   // toward zero
  const int64_t remainder = value % divisor;  // sign of `value`
  // Away from zero when the part dropped is at least half of `divisor`.
  const bool away =
      remainder >= 0 ? remainder >= divisor - remainder : -remainder >= divisor + remainder;
  *result = away ? quotient + (value < 0 ? -1 : 1) : quotient;
  return true;
}

bool ReadFloatText(std::string_view text, char separator, double* value) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    // from_chars does not accept a leading plus, so it is removed here. A second sign must then be
    // refused, or "+-5" would read as -5.
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  // from_chars knows only '.': swap the separator in a copy, on the stack for
  // any text a number can sensibly have.
  std::string_view source = text;
  char small[64];
  // Declared at this level because source may still view it when from_chars runs below.
  std::string large;
  if (separator != '.') {
    // A '.' would otherwise reach from_chars unchanged and count as a decimal point: with ',' as
    // separator, "1.234" is refused rather than read as 1.234.
    if (text.find('.') != std::string_view::npos) return false;
    char* copy = small;
    if (text.size() > sizeof small) {
      large.resize(text.size());
      copy = large.data();
    }
    for (size_t i = 0; i < text.size(); ++i) copy[i] = text[i] == separator ? '.' : text[i];
    source = std::string_view(copy, text.size());
  }
  const char* end = source.data() + source.size();
  const auto result = std::from_chars(source.data(), end, *value, std::chars_format::general);
  // The whole text must be used up, or "12abc" would pass as 12. In that case 12 has already been
  // written to *value, so the output means something only when the result is true.
  return result.ec == std::errc{} && result.ptr == end;
}

// Works on the decimal digits themselves, without a double in between, so that no binary rounding
// creeps in. "1.235" at 2 decimals has the digits 1235 and a shift of -3 + 2 = -1: the first three
// digits are kept as 123, the next one is 5, and the result is 124. "1.5e2" at 2 decimals has the
// digits 15 and a shift of 2 - 1 + 2 = 3, so three zeros are appended and the result is 15000.
bool ReadFixedText(std::string_view text, char separator, int decimals, int64_t* value) {
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  text = TrimBlanks(text);
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view whole = text.substr(pos, CountDigits(text, pos));
  pos += whole.size();
  std::string_view fraction;
  if (pos < text.size() && text[pos] == separator) {
    ++pos;
    fraction = text.substr(pos, CountDigits(text, pos));
    pos += fraction.size();
  }
  // One side of the separator may be missing, as in ".5" or "5.", but not both.
  if (whole.empty() && fraction.empty()) return false;
  int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponent_negative = text[pos] == '-';
      ++pos;
    }
    const size_t count = CountDigits(text, pos);
    // An exponent letter needs at least one digit after it: "1e" and "1e+" are refused.
    if (count == 0) return false;
    for (size_t i = 0; i < count; ++i) {
      // Beyond this any non-zero number overflows or rounds to zero anyway.
      exponent = std::min<int64_t>(exponent * 10 + (text[pos + i] - '0'), 100'000);
    }
    if (exponent_negative) exponent = -exponent;
    pos += count;
  }
  if (pos != text.size()) return false;

  // The digits D of whole and fraction together; the scaled value is
  // D * 10^shift, of which the first `kept` digits form the integer part.
  const size_t digit_count = whole.size() + fraction.size();
  const auto digit = [&](size_t i) {
    return i < whole.size() ? whole[i] - '0' : fraction[i - whole.size()] - '0';
  };
  const int64_t shift = exponent - static_cast<int64_t>(fraction.size()) + decimals;
  const int64_t kept = static_cast<int64_t>(digit_count) + shift;
  const uint64_t limit = MagnitudeLimit(negative);
  uint64_t magnitude = 0;
  const auto push = [&](int d) {
    // Asks whether magnitude * 10 + d stays within the limit without computing it. For a positive
    // number at 922337203685477580, a 7 still fits and an 8 does not; with a minus sign the 8 fits
    // too.
    if (magnitude > (limit - static_cast<uint64_t>(d)) / 10) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(d);
    return true;
  };
  // Positions past the last digit count as zeros, which is how a positive shift multiplies by ten.
  // A non-zero number cannot loop for long: the limit has 19 digits, so push refuses a twentieth
  // significant one.
  for (int64_t i = 0; i < kept; ++i) {
    const int d = i < static_cast<int64_t>(digit_count) ? digit(static_cast<size_t>(i)) : 0;
    if (!push(d)) return false;
    // Only zeros remain to be appended: stop once the value is 0 (a huge
    // exponent on a zero) rather than loop over them.
    if (magnitude == 0 && i >= static_cast<int64_t>(digit_count)) break;
  }
  // The first dropped digit decides alone, and as the sign is applied later, halves go away from
  // zero. With kept at 0 it is the very first digit: "5e-3" at 2 decimals gives 1, "4e-3" gives 0.
  // With kept below 0 the number is under a tenth of a unit and stays 0.
  if (kept >= 0 && kept < static_cast<int64_t>(digit_count) &&
      digit(static_cast<size_t>(kept)) >= 5) {
    // Rounding up from the limit would leave the int64 range.
    if (magnitude == limit) return false;
    ++magnitude;
  }
  *value = Signed(magnitude, negative);
  return true;
}

// Rounds first, then splits into whole part and fraction. 1234567 at 5 decimals is rescaled to
// 123457 at 4, which splits into 12 and 3457 and reads "12.3457".
void AppendFixedText(int64_t value, int decimals, char separator, std::string* out) {
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  int shown = FixedTextDecimals(decimals);
  int64_t kept = value;
  // Fewer decimals: always within range.
  (void)RescaleFixed(value, decimals, shown, &kept);
  const uint64_t magnitude = Magnitude(kept);
  const uint64_t unit = kPowersOfTen[static_cast<size_t>(shown)];
  const uint64_t whole = magnitude / unit;
  uint64_t fraction = magnitude % unit;
  // The digit count falls along with the fraction so that leading zeros survive: 10500 at 4
  // decimals has the fraction 500, which shrinks to 5 with two digits left and is written "05",
  // giving "1.05".
  while (shown > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --shown;
  }
  char text[32];  // "-", 19 digits, the separator, 4 digits
  char* end = text;
  // The sign comes from the rounded value, so a tiny negative number that rounds to zero reads "0"
  // and not "-0": -4 at 5 decimals, for one.
  if (kept < 0) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, whole).ptr;
  if (shown > 0) {
    *end++ = separator;
    end = WriteZeroPadded(fraction, shown, end);
  }
  out->append(text, end);
}

void AppendFloatText(double value, char separator, std::string* out) {
  // Without this the largest double would be written as 1.79769313486232e+308, which is beyond the
  // range of a double and would not read back. Infinities are left out of the replacement and keep
  // their own text.
  if (std::isfinite(value) && std::abs(value) > kLargestShortDouble) {
    value = std::copysign(kLargestShortDouble, value);
  }
  AppendGeneral15(value, separator, out);
}

double ThroughFloatText(double value, std::string* text) {
  // The string may already hold other text; just the part appended here is read back.
  const size_t start = text->size();
  AppendFloatText(value, '.', text);
  double read_back = 0;
  if (ReadFloatText(std::string_view(*text).substr(start), '.', &read_back)) return read_back;
  // A text the library will not read back (a subnormal it refuses): the
  // value as it was written.
  return std::isfinite(value) && std::abs(value) > kLargestShortDouble
             ? std::copysign(kLargestShortDouble, value)
             : value;
}

// Without a NUL, find gives npos and substr keeps the whole text.
std::string_view CutAtNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string_view CutToCharacters(std::string_view text, size_t width, bool utf16_units) {
  if (width == 0) return text;
  return utf16_units ? packet::Utf8PrefixOfUtf16Units(text, width) : packet::Utf8Prefix(text, width);
}

std::string_view CutToBytes(std::string_view bytes, size_t width) {
  return width > 0 ? bytes.substr(0, width) : bytes;
}

// 3723456 becomes 3723000.
int64_t DropFraction(int64_t milliseconds) { return milliseconds - milliseconds % 1000; }

// llround takes halves away from zero whatever the current rounding mode, which is upwards for
// stamps from 0 on.
int64_t StampMilliseconds(double stamp) { return std::llround(stamp); }

namespace {

// --- Other kinds ---

bool IsBeginningIgnoringCase(std::string_view text, std::string_view word) {
  // "t" and "TRU" both match "True". The empty text would match any word, so FromText has to turn
  // it into null before asking.
  if (text.size() > word.size()) return false;
  return EqualsIgnoringAsciiCase(text, word.substr(0, text.size()));
}

std::string_view NestedDescription(packet::FieldKind kind) {
  switch (kind) {
    case packet::FieldKind::kNestedRecord:
      return "(ADT)";
    case packet::FieldKind::kArray:
      return "(Array)";
    default:
      return "(DataSet)";
  }
}

// A value held in another alternative than its kind uses: shown as what it is.
void HeldToText(const Value& value, char separator, std::string* out) {
  if (const auto* i = std::get_if<int64_t>(&value)) {
    AppendDecimal(*i, out);
  } else if (const auto* d = std::get_if<double>(&value)) {
    AppendFloatText(*d, separator, out);
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out->append(*b ? "True" : "False");
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    out->append(*s);
  }
}

// An out-of-range number gets one of two messages. For a kind whose largest value is 32767, 40000
// is answered with the allowed range, while 3000000000, no 32-bit number, is called an invalid
// integer value. Kinds with a larger maximum get the second message in both cases.
Value WholeFromText(const FieldShape& field, std::string_view text) {
  int64_t value = 0;
  if (!ParseWhole(text, &value)) FailInteger(text, field);
  const FieldKindInfo& kind = KindInfo(field.kind);
  // The 16-bit kinds name their range, but only for a valid 32-bit number.
  if (kind.max <= packet::kUInt16Max && value >= packet::kInt32Min && value <= packet::kInt32Max &&
      (value < kind.min || value > kind.max)) {
    std::string message;
    AppendDecimal(value, &message);
    message.append(" is not a valid value for field '").append(field.name);
    message.append("'. The allowed range is ");
    AppendDecimal(kind.min, &message);
    message.append(" to ");
    AppendDecimal(kind.max, &message);
    Fail(std::move(message));
  }
  if (value < kind.min || value > kind.max) FailInteger(text, field);
  return value;
}

}  // namespace

FieldShape ShapeOf(const packet::FieldDef& field) {
  FieldShape shape;
  shape.kind = field.kind;
  shape.name = field.name;
  const FieldKindInfo& kind = KindInfo(field.kind);
  const std::optional<int64_t> width = packet::FieldWidth(field);
  // Blob kinds, memos included, keep a width of 0, so nothing written to them is cut.
  if (kind.is_blob) return shape;
  if (kind.value_class == ValueClass::kText) {
    // A wide string's WIDTH counts bytes, two a character.
    const int64_t per_character = kind.coding == packet::TextCoding::kUtf16Le ? 2 : 1;
    if (width && *width > 0) {
      // A WIDTH of 40 bytes gives 20 units. A WIDTH of 1 would give 0, which means unlimited, so
      // it is raised to 1.
      shape.width = static_cast<size_t>(std::max<int64_t>(1, *width / per_character));
    }
  } else if (kind.value_class == ValueClass::kBytes) {
    if (width && *width > 0) {
      shape.width = static_cast<size_t>(*width);
    } else if ((field.type_word & packet::kTypeVarying) == 0) {
      shape.width = field.size;  // fixed-length bytes: the size is the width
    }
  } else if (kind.value_class == ValueClass::kFixed) {
    // Limited here because the scale later selects a power of ten, and 10^18 is the last one an
    // int64 holds.
    shape.decimals = static_cast<int>(
        std::clamp<int64_t>(packet::FieldDecimals(field).value_or(0), 0, kMaxFixedDecimals));
  }
  return shape;
}

namespace {

DatePattern CompileDatePattern(const FormatSettings& settings) {
  std::optional<DatePattern> pattern = DatePattern::Compile(settings.short_date_format);
  if (!pattern) {
    throw std::invalid_argument("unusable short date format '" + settings.short_date_format + "'");
  }
  // The move is spelled out because the optional's content, unlike a plain local variable, would
  // be copied on return.
  return std::move(*pattern);
}

TimePattern CompileTimePattern(const FormatSettings& settings) {
  std::optional<TimePattern> pattern = TimePattern::Compile(settings.long_time_format);
  if (!pattern) {
    throw std::invalid_argument("unusable long time format '" + settings.long_time_format + "'");
  }
  return std::move(*pattern);
}

}  // namespace

TextForms::TextForms(const FormatSettings& settings)
    : settings_(settings),
      date_pattern_(CompileDatePattern(settings)),
      time_pattern_(CompileTimePattern(settings)) {
  // Checked after both patterns have compiled, so an unusable format is reported ahead of an
  // unusable separator.
  if (!IsUsableDecimalSeparator(settings.decimal_separator)) {
    throw std::invalid_argument("unusable decimal separator");
  }
}

std::string TextForms::ToText(const FieldShape& field, const Value& value) const {
  std::string text;
  ToText(field, value, &text);
  return text;
}

void TextForms::ToText(const FieldShape& field, const Value& value, std::string* out) const {
  // Cleared before the value is read, so out must not point to the string held in value.
  out->clear();
  const char separator = settings_.decimal_separator;
  const FieldKindInfo& kind = KindInfo(field.kind);
  // Answered ahead of the null test: a nested field shows its description even when its value is
  // null.
  if (kind.value_class == ValueClass::kNested) {
    out->append(NestedDescription(field.kind));
    return;
  }
  // Null leaves the text empty for the kind without a known text form too; it fails only once it
  // holds a value.
  if (kind.value_class == ValueClass::kNone || packet::IsNull(value)) return;
  if (kind.value_class == ValueClass::kOpaque) FailNoKnownText(field);

  const auto* integer = std::get_if<int64_t>(&value);
  const auto* real = std::get_if<double>(&value);
  const auto* text = std::get_if<std::string>(&value);
  switch (kind.value_class) {
    case ValueClass::kInteger:
      if (integer == nullptr) break;
      AppendDecimal(*integer, out);
      return;
    case ValueClass::kFixed:
      if (integer == nullptr) break;
      AppendFixedText(*integer, field.decimals, separator, out);
      return;
    case ValueClass::kDate:
      if (integer == nullptr) break;
      DateToText(field, *integer, out);
      return;
    case ValueClass::kTime:
      if (integer == nullptr) break;
      TimeToText(field, *integer, out);
      return;
    case ValueClass::kDateTime:
      if (real == nullptr) break;
      DateTimeToText(field, *real, out);
      return;
    case ValueClass::kBytes:
      // Fixed bytes: one character per byte, every byte kept (TextEncoding
      // maps the five bytes Windows-1252 leaves unassigned too). Blobs and
      // graphics read as they are.
      if (text == nullptr || kind.is_blob) break;
      *out = packet::Windows1252ToUtf8(*text);
      return;
    // Text, float and boolean kinds have no case above and come this way as a matter of course:
    // HeldToText goes by the alternative held, which also serves a value that does not match its
    // kind.
    default:
      break;
  }
  HeldToText(value, separator, out);
}

// Goes through the value classes twice, with the test for empty text in between. The first switch
// settles the kinds for which empty text is a value of its own, or for which no text will do; the
// second sees non-empty text alone.
Value TextForms::FromText(const FieldShape& field, std::string_view text) const {
  const FieldKindInfo& kind = KindInfo(field.kind);
  switch (kind.value_class) {
    case ValueClass::kText:
      if (kind.is_blob) return std::string(text);  // memos keep every character
      return std::string(CutToCharacters(CutAtNul(text), field.width, field.width_in_utf16_units()));
    case ValueClass::kBytes:
      if (kind.is_blob) return std::string(text);
      // Bytes outside a blob go on to the second switch, so that empty text becomes null for them.
      break;
    case ValueClass::kNested:
    case ValueClass::kNone:
      // Does not return, so control cannot run on into the next case.
      FailNotAString(field);
    case ValueClass::kOpaque:
      FailNoKnownText(field);
    default:
      break;
  }
  if (text.empty()) return std::monostate{};

  switch (kind.value_class) {
    case ValueClass::kFloat: {
      double value = 0;
      if (!ReadFloatText(text, settings_.decimal_separator, &value)) FailFloat(text, field);
      return value;
    }
    case ValueClass::kFixed: {
      int64_t value = 0;
      if (!ReadFixedText(text, settings_.decimal_separator, field.decimals, &value)) {
        FailFloat(text, field);
      }
      return value;
    }
    case ValueClass::kBoolean:
      // Blanks are not trimmed for booleans: " True" is refused, unlike " 12" in a number field.
      if (IsBeginningIgnoringCase(text, "False")) return false;
      if (IsBeginningIgnoringCase(text, "True")) return true;
      FailInvalidValue(text, "boolean", field);
    case ValueClass::kDate:
      return DateFromText(text);
    case ValueClass::kTime:
      return TimeFromText(text);
    case ValueClass::kDateTime:
      return DateTimeFromText(text);
    case ValueClass::kBytes: {
      // Converted before it is cut, because the width counts stored bytes: an accented letter may
      // take two bytes in UTF-8 and one in Windows-1252.
      const std::string bytes = packet::Utf8ToWindows1252(text);
      // The cut is a view into the local string, so it is copied into a string of its own before
      // returning.
      return std::string(CutToBytes(bytes, field.width));
    }
    case ValueClass::kInteger:
      return WholeFromText(field, text);
    default:
      // Every kind is handled above; a kind added later is refused until
      // it has a text form.
      FailNotAString(field);
  }
}

// --- Dates and times ---

void TextForms::DateToText(const FieldShape& field, int64_t day_number, std::string* out) const {
  if (!packet::IsDayNumberInRange(day_number)) FailStored(field, "date");
  date_pattern_.Append(packet::CivilFromDayNumber(day_number), out);
}

void TextForms::TimeToText(const FieldShape& field, int64_t milliseconds, std::string* out) const {
  // The day is half open: 86399999 is the last time accepted, and 86400000 already belongs to the
  // next day.
  if (milliseconds < 0 || milliseconds >= packet::kMillisecondsPerDay) FailStored(field, "time");
  time_pattern_.Append(milliseconds, out);
}

void TextForms::DateTimeToText(const FieldShape& field, double stamp, std::string* out) const {
  // Up to 9999-12-31 a stamp is a whole number well within a double's exact
  // range; a fraction of a millisecond (not written by us) is rounded.
  constexpr double kEnd = 3'652'060.0 * packet::kMillisecondsPerDay;
  // Written as a negated range test so that NaN, which fails every comparison, is refused as well.
  // It has to come before the rounding, as llround has no specified result for NaN or for values
  // an int64 cannot hold.
  if (!(stamp >= 0 && stamp < kEnd)) FailStored(field, "date and time");
  const int64_t total = StampMilliseconds(stamp);
  // Day and time are the quotient and the remainder: 2 * 86400000 + 3661000 gives day 2 and
  // 3661000 milliseconds, which is 01:01:01.
  const int64_t day_number = total / packet::kMillisecondsPerDay;
  const int64_t milliseconds = total % packet::kMillisecondsPerDay;
  // Rounding can carry a stamp just under the end of the range up to the next day, so the day
  // number is tested after it.
  if (!packet::IsDayNumberInRange(day_number)) FailStored(field, "date and time");
  date_pattern_.Append(packet::CivilFromDayNumber(day_number), out);
  // "Midnight" as the reader sees it: a time that would show as 00:00:00
  // is left out, so that the text reads back to a value with the same text.
  if (time_pattern_.Shown(milliseconds) != 0) {
    out->push_back(' ');
    time_pattern_.Append(milliseconds, out);
  }
}

Value TextForms::DateFromText(std::string_view text) const {
  std::string_view rest = TrimBlanks(text);
  packet::CivilDate date;
  // Read moves rest past what it has used, so anything left over, as in a date followed by a
  // letter, makes the text invalid. The message quotes the text as given, blanks included.
  if (!date_pattern_.Read(&rest, &date) || !rest.empty()) FailInvalid(text, "date");
  return packet::DayNumberFromCivil(date);
}

Value TextForms::TimeFromText(std::string_view text) const {
  std::string_view rest = TrimBlanks(text);
  int64_t milliseconds = 0;
  if (!time_pattern_.Read(&rest, &milliseconds) || !rest.empty()) FailInvalid(text, "time");
  return milliseconds;
}

// Shares one view between the two patterns: the date is read off the front, then the blanks, then
// the time. The milliseconds start at 0 and stay so when nothing follows the date.
Value TextForms::DateTimeFromText(std::string_view text) const {
  std::string_view rest = TrimBlanks(text);
  packet::CivilDate date;
  int64_t milliseconds = 0;
  bool valid = date_pattern_.Read(&rest, &date);
  if (valid && !rest.empty()) {
    // The date, blanks, the time. Trimmed already, so something follows.
    const size_t blanks = rest.find_first_not_of(' ');
    // At least one blank must part date and time, and only the space character counts: a tab there
    // gives 0 blanks and is refused, although tabs around the whole text are trimmed.
    valid = blanks > 0 && blanks != std::string_view::npos;
    if (valid) rest.remove_prefix(blanks);
    valid = valid && time_pattern_.Read(&rest, &milliseconds) && rest.empty();
  }
  if (!valid) FailInvalid(text, "date and time");
  return static_cast<double>(packet::DayNumberFromCivil(date) * packet::kMillisecondsPerDay +
                             milliseconds);
}

}  // namespace tambrel::dataset
