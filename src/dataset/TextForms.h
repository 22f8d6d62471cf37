#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/FormatSettings.h"
#include "packet/Packet.h"

namespace tambrel::dataset {

// What the text forms need to know of a field, taken once from its
// definition so that no property is decoded again per value.
struct FieldShape {
  packet::FieldKind kind = packet::FieldKind::kUnset;
  std::string name;  // the display name used in messages
  size_t width = 0;  // characters for text, bytes for fixed bytes; 0 = unlimited
  int decimals = 0;  // fixed-point scale, 0 to 18
  // Wide text counts its width in UTF-16 units (a character past U+FFFF
  // takes two), as its WIDTH counts bytes, two a unit.
  bool width_in_utf16_units() const {
    return packet::KindInfo(kind).coding == packet::TextCoding::kUtf16Le;
  }
};

// The shape of a field definition. Width: WIDTH for text, half of it for
// wide text (whose WIDTH counts bytes); for
// bytes WIDTH, else the size column of fixed-length bytes; absent or not
// positive = unlimited. Decimals: DECIMALS, limited to 0..18 (10^18 is the
// largest power of ten an int64 holds); absent = 0.
FieldShape ShapeOf(const packet::FieldDef& field);

// The steps of the text forms that lose something, each defined once here:
// TextForms takes them, and whoever must foresee what a text form does to a
// value (the review of what a clean changes) takes the same ones.

// A fixed-point value's text keeps at most this many decimals.
inline constexpr int kFixedTextDecimals = 4;

// The decimals the text of a fixed-point value of `decimals` keeps:
// `decimals` limited to 0..18, and at most kFixedTextDecimals.
int FixedTextDecimals(int decimals);

// `value` at `from` decimals as a value at `to` decimals (both 0..18),
// rounded half away from zero when `to` < `from`. False, `*result` left
// as it was, when the result leaves the int64 range (only when `to` >
// `from`).
[[nodiscard]] bool RescaleFixed(int64_t value, int from, int to, int64_t* result);

// The text of a fixed-point value (`value` / 10^`decimals`), appended:
// rounded half away from zero to FixedTextDecimals(decimals), trailing
// zeros dropped, `separator` before the decimals ("646", "12.5", "-0.0001").
void AppendFixedText(int64_t value, int decimals, char separator, std::string* out);

// A fixed-point text (blanks, sign, digits, separator, digits, optional
// exponent) as a value at `decimals` (0..18), rounded half away from zero.
// False when it is not such a text or leaves the int64 range.
[[nodiscard]] bool ReadFixedText(std::string_view text, char separator, int decimals,
                                 int64_t* value);

// The text of a float or money value, appended: "%.15g" with `separator`
// ("0.1", "1e+20", "inf", "nan"). A finite value beyond the largest double
// whose 15-digit form still reads back is written as that double.
void AppendFloatText(double value, char separator, std::string* out);

// A float text (blanks, an optional '+', decimal or exponent notation with
// `separator`, "inf", "nan") as a double. False when it is not one.
[[nodiscard]] bool ReadFloatText(std::string_view text, char separator, double* value);

// AppendFloatText of `value` with '.', appended to `*text`, and the double
// that text reads back as (ReadFloatText): `value` rounded to 15
// significant digits.
double ThroughFloatText(double value, std::string* text);

// Text written to a text field (not a memo) ends at its first NUL.
std::string_view CutAtNul(std::string_view text);

// The first `width` characters of UTF-8 `text` (all of it for a width of
// 0): what a text field of that width keeps. With `utf16_units`, the
// longest start that takes at most `width` UTF-16 units: what a wide text
// field keeps.
std::string_view CutToCharacters(std::string_view text, size_t width, bool utf16_units = false);

// The first `width` bytes (all of them for a width of 0): what a bytes
// field of that width keeps.
std::string_view CutToBytes(std::string_view bytes, size_t width);

// A time of day (milliseconds) whose text shows no fraction of a second
// reads back as its whole second.
int64_t DropFraction(int64_t milliseconds);

// The whole milliseconds of a date-time `stamp` (not negative, below 2^63)
// as its text shows them: a fraction of a millisecond is rounded, halves
// up.
int64_t StampMilliseconds(double stamp);

// The text forms of field values: how a value reads as text and what a text
// written to a field becomes, by the field's kind. Text is UTF-8. Built once
// from a FormatSettings; the date and time patterns are compiled here.
//
// Reading a value as text and writing that text to a field of the same shape
// gives the same value, except what the forms drop on purpose: floats beyond
// 15 significant digits, fixed-point decimals beyond the fourth, milliseconds
// when the long time format has no zzz, and text or bytes beyond the width.
//
// By kind (text written):
//   text, wide text   cut at the first NUL, then to `width` characters; the
//                     empty text stores an empty text (not null)
//   whole numbers     optional sign and decimal digits
//   float, money      decimal notation or an exponent ("1e+20"), with the
//                     settings' decimal separator; "inf" and "nan" too, so
//                     that every stored double has a text that reads back
//   fixed-point       optional sign, digits, separator, digits, optional
//                     exponent; rounded half away from zero to `decimals`
//   true/false        a beginning of "False" or "True", ignoring case
//   date, time        the settings' patterns; date and time: the date, then
//                     optionally blanks and the time (a date alone is midnight)
//   bytes             each character's Windows-1252 byte (others become '?'),
//                     cut to `width` bytes
//   blob, memo, graphic  the text's bytes as they are; empty text = empty
//                     content (not null)
// For the numeric, date and time kinds blanks around the text are ignored;
// the empty text gives null for every kind except text and the blob kinds.
class TextForms {
 public:
  // Throws std::invalid_argument when the decimal separator is not usable
  // (IsUsableDecimalSeparator) or a format does not compile.
  explicit TextForms(const FormatSettings& settings);

  const FormatSettings& settings() const { return settings_; }
  // The compiled short date and long time formats.
  const DatePattern& date_pattern() const { return date_pattern_; }
  const TimePattern& time_pattern() const { return time_pattern_; }

  // The value as text into `*out` (replacing its content); null gives empty
  // text. Floats: "%.15g" with the settings' separator ("0.1", "1e+20").
  // Fixed-point: at most four decimals, trailing zeros dropped ("646",
  // "12.5"). Date and time: the date, then a blank and the time unless the
  // time would show as 00:00:00. Bytes: one character per byte (Windows-1252).
  // Nested kinds give "(ADT)", "(Array)" or "(DataSet)"; the unset kind
  // empty text. A value held in another alternative than its kind uses reads
  // as that alternative would (number, "True"/"False", text as is). Throws
  // EDatabaseError for a date outside the years 1 to 9999 or a time outside
  // the day, which have no text that would read back.
  void ToText(const FieldShape& field, const packet::Value& value, std::string* out) const;
  std::string ToText(const FieldShape& field, const packet::Value& value) const;

  // Converts `text` for `field` and returns the value to store. Throws
  // EDatabaseError with the exact message of the kind (e.g. "'abc' is not a
  // valid integer value for field 'Largura'") when the text does not suit.
  // Read-only and required fields are the dataset's business, not checked here.
  packet::Value FromText(const FieldShape& field, std::string_view text) const;

 private:
  void DateToText(const FieldShape& field, int64_t day_number, std::string* out) const;
  void TimeToText(const FieldShape& field, int64_t milliseconds, std::string* out) const;
  void DateTimeToText(const FieldShape& field, double stamp, std::string* out) const;
  packet::Value DateFromText(std::string_view text) const;
  packet::Value TimeFromText(std::string_view text) const;
  packet::Value DateTimeFromText(std::string_view text) const;

  FormatSettings settings_;
  DatePattern date_pattern_;
  TimePattern time_pattern_;
};

}  // namespace tambrel::dataset
