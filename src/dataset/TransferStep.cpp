#include "dataset/TransferStep.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/Ascii.h"
#include "packet/Calendar.h"

namespace tambrel::dataset {

using packet::KindInfo;
using packet::Value;
using packet::ValueClass;

namespace {

ValueClass ClassOf(const FieldShape& field) { return KindInfo(field.kind).value_class; }
bool IsBlob(const FieldShape& field) { return KindInfo(field.kind).is_blob; }

// Kinds whose text form is the value as it is held: every text kind, and
// the blob kinds of bytes.
bool ReadsAsHeld(const FieldShape& field) {
  return ClassOf(field) == ValueClass::kText ||
         (ClassOf(field) == ValueClass::kBytes && IsBlob(field));
}

// Kinds that keep what they are given, every character: memos and blobs.
bool KeepsEverything(const FieldShape& field) {
  return IsBlob(field) &&
         (ClassOf(field) == ValueClass::kText || ClassOf(field) == ValueClass::kBytes);
}

bool SameSeparator(const TextForms& a, const TextForms& b) {
  return a.settings().decimal_separator == b.settings().decimal_separator;
}

bool SameDates(const TextForms& a, const TextForms& b) {
  return a.settings().short_date_format == b.settings().short_date_format &&
         a.date_pattern().ReadsBackAsWritten();
}

bool SameTimes(const TextForms& a, const TextForms& b) {
  return a.settings().long_time_format == b.settings().long_time_format &&
         a.time_pattern().ReadsBackAsWritten();
}

// True when the shortest text that reads back as `value` has at most 15
// significant digits: the 15-digit text is then that text, and reads back
// as `value` itself.
bool HasFifteenDigitsAtMost(double value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  if (result.ec != std::errc{}) return false;
  int digits = 0;
  bool leading = true;
  for (const char* c = text; c != result.ptr; ++c) {
    if (*c == 'e') break;
    if (!IsAsciiDigit(*c)) continue;
    if (leading && *c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits <= 15;
}

// The end of the date-times the text forms show: 9999-12-31 24:00.
constexpr double kDateTimeEnd = 3'652'060.0 * packet::kMillisecondsPerDay;

}  // namespace

TransferStep::TransferStep(const TextForms& from_forms, const FieldShape& from,
                           const TextForms& to_forms, const FieldShape& to)
    : from_forms_(from_forms),
      from_(from),
      to_forms_(to_forms),
      to_(to),
      kind_(Choose(from_forms, from, to_forms, to)) {}

TransferStep::Kind TransferStep::Choose(const TextForms& from_forms, const FieldShape& from,
                                        const TextForms& to_forms, const FieldShape& to) {
  const ValueClass reading = ClassOf(from);
  const ValueClass writing = ClassOf(to);
  if (ReadsAsHeld(from)) {
    if (KeepsEverything(to)) return Kind::kMemo;
    if (writing == ValueClass::kText) return Kind::kText;
    return Kind::kTextRoute;
  }
  if (reading != writing) return Kind::kTextRoute;
  switch (reading) {
    case ValueClass::kInteger:
      return Kind::kInteger;
    case ValueClass::kBoolean:
      return Kind::kBoolean;
    case ValueClass::kFloat:
      return SameSeparator(from_forms, to_forms) ? Kind::kFloat : Kind::kTextRoute;
    case ValueClass::kFixed:
      return SameSeparator(from_forms, to_forms) ? Kind::kFixed : Kind::kTextRoute;
    case ValueClass::kDate:
      return SameDates(from_forms, to_forms) ? Kind::kDate : Kind::kTextRoute;
    case ValueClass::kTime:
      return SameTimes(from_forms, to_forms) ? Kind::kTime : Kind::kTextRoute;
    case ValueClass::kDateTime:
      return SameDates(from_forms, to_forms) && SameTimes(from_forms, to_forms)
                 ? Kind::kDateTime
                 : Kind::kTextRoute;
    case ValueClass::kBytes:
      // Blobs read as held (above); fixed bytes read one character a byte,
      // which writing to fixed bytes turns back into the same bytes.
      return !IsBlob(to) ? Kind::kBytesCut : Kind::kTextRoute;
    default:
      return Kind::kTextRoute;
  }
}

Value TransferStep::ThroughText(const Value& value, std::string* text) const {
  from_forms_.ToText(from_, value, text);
  return to_forms_.FromText(to_, *text);
}

bool TransferStep::TryApply(const Value& value, Value* out) const {
  if (kind_ == Kind::kTextRoute) return false;
  if (packet::IsNull(value)) {
    // Null reads as the empty text, which text and blob kinds store as
    // empty and every other kind as null.
    if (kind_ == Kind::kText || kind_ == Kind::kMemo) {
      if (std::string* held = std::get_if<std::string>(out)) {
        held->clear();
      } else {
        out->emplace<std::string>();
      }
    } else {
      *out = std::monostate{};
    }
    return true;
  }
  switch (kind_) {
    case Kind::kInteger: {
      const auto* number = std::get_if<int64_t>(&value);
      const packet::FieldKindInfo& kind = KindInfo(to_.kind);
      if (number == nullptr || *number < kind.min || *number > kind.max) return false;
      *out = *number;
      return true;
    }
    case Kind::kBoolean: {
      const auto* flag = std::get_if<bool>(&value);
      if (flag == nullptr) return false;
      *out = *flag;
      return true;
    }
    case Kind::kFloat: {
      const auto* number = std::get_if<double>(&value);
      // Subnormals and numbers past 15 digits take the text route: the
      // library may refuse a subnormal's text, and rounding is the text's.
      if (number == nullptr || !std::isfinite(*number) ||
          (*number != 0 && std::abs(*number) < std::numeric_limits<double>::min()) ||
          !HasFifteenDigitsAtMost(*number)) {
        return false;
      }
      *out = *number;
      return true;
    }
    case Kind::kFixed: {
      const auto* number = std::get_if<int64_t>(&value);
      if (number == nullptr) return false;
      const int from_decimals = std::clamp(from_.decimals, 0, packet::kMaxFixedDecimals);
      const int to_decimals = std::clamp(to_.decimals, 0, packet::kMaxFixedDecimals);
      const int shown = FixedTextDecimals(from_decimals);
      int64_t kept = 0;
      int64_t stored = 0;
      if (!RescaleFixed(*number, from_decimals, shown, &kept) ||
          !RescaleFixed(kept, shown, to_decimals, &stored)) {
        return false;
      }
      *out = stored;
      return true;
    }
    case Kind::kDate: {
      const auto* day = std::get_if<int64_t>(&value);
      if (day == nullptr || !packet::IsDayNumberInRange(*day)) return false;
      *out = *day;
      return true;
    }
    case Kind::kTime: {
      const auto* milliseconds = std::get_if<int64_t>(&value);
      if (milliseconds == nullptr || *milliseconds < 0 ||
          *milliseconds >= packet::kMillisecondsPerDay) {
        return false;
      }
      *out = from_forms_.time_pattern().Shown(*milliseconds);
      return true;
    }
    case Kind::kDateTime: {
      const auto* stamp = std::get_if<double>(&value);
      if (stamp == nullptr || !(*stamp >= 0 && *stamp < kDateTimeEnd)) return false;
      const int64_t total = StampMilliseconds(*stamp);
      const int64_t day = total / packet::kMillisecondsPerDay;
      if (!packet::IsDayNumberInRange(day)) return false;
      const int64_t shown = from_forms_.time_pattern().Shown(total % packet::kMillisecondsPerDay);
      *out = static_cast<double>(day * packet::kMillisecondsPerDay + shown);
      return true;
    }
    case Kind::kText:
    case Kind::kMemo:
    case Kind::kBytesCut: {
      const auto* held = std::get_if<std::string>(&value);
      if (held == nullptr) return false;
      if (kind_ == Kind::kBytesCut && held->empty()) {
        // Empty bytes read as the empty text, which fixed bytes store as null.
        *out = std::monostate{};
        return true;
      }
      const std::string_view kept =
          kind_ == Kind::kText
              ? CutToCharacters(CutAtNul(*held), to_.width, to_.width_in_utf16_units())
          : kind_ == Kind::kMemo ? std::string_view(*held)
                                 : CutToBytes(*held, to_.width);
      if (std::string* text = std::get_if<std::string>(out)) {
        text->assign(kept);
      } else {
        out->emplace<std::string>(kept);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tambrel::dataset
