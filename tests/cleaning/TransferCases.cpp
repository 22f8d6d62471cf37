/*
 * Supplies the test values for transfers between fields and checks one transfer step against the
 * text route. Hand-made tables and loops fill a list of value groups, built once and then shared
 * by address. For a reading and a writing field, one function picks values straight from these
 * groups, while another first passes them through an encoded and decoded packet, so that it yields
 * what a file would really give back. Both drop repeats by exact bytes and put null first. The
 * comparison then runs a value through the step and through text, and describes the first
 * difference it meets.
 */
#include "cleaning/TransferCases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "packet/Calendar.h"
#include "packet/FieldKinds.h"
#include "packet/PacketCodec.h"
#include "packet/TextEncoding.h"

namespace tambrel::testing {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::KindInfo;
using packet::Value;
using packet::ValueClass;

// Times are milliseconds within a day, so kDay - 1 is the last one a day holds and kDay already
// belongs to the next.
constexpr int64_t kDay = packet::kMillisecondsPerDay;
// Day 1 is 0001-01-01: 9999 years of 365 days and 2424 leap days make 3,652,059.
constexpr int64_t kLastDay = 3'652'059;  // 9999-12-31

// Builds a double from its exact bit pattern, the way to get a NaN with a chosen sign and payload,
// which a decimal literal cannot express.
double Bits(uint64_t bits) { return std::bit_cast<double>(bits); }

// The tables, laid out by hand.
// clang-format off
std::vector<Value> Integers() {
  using packet::kInt16Max;
  using packet::kInt16Min;
  using packet::kInt32Max;
  using packet::kInt32Min;
  using packet::kInt64Max;
  using packet::kInt64Min;
  using packet::kUInt16Max;
  using packet::kUInt32Max;
  std::vector<int64_t> numbers = {
      0, 1, -1, 2, 4, 5, -5, 7, 42, -42, 49, 50, -50, 99, 100, 4999, 5000, 5001, -4999, -5000,
      49999, 50000, -49999, -50000, 12345, 64600, 123456789, -123456789,
      kInt16Min - 1, kInt16Min, kInt16Min + 1, kInt16Max - 1, kInt16Max, kInt16Max + 1,
      kUInt16Max - 1, kUInt16Max, kUInt16Max + 1,
      kInt32Min - 1, kInt32Min, kInt32Min + 1, kInt32Max - 1, kInt32Max, kInt32Max + 1,
      kUInt32Max - 1, kUInt32Max, kUInt32Max + 1,
      kInt64Min, kInt64Min + 1, kInt64Max - 1, kInt64Max,
      // The edges of a fixed-point value scaled by ten and a hundred.
      922'337'203'685'477'580, 922'337'203'685'477'581, -922'337'203'685'477'580,
      -922'337'203'685'477'581, 92'233'720'368'547'758, -92'233'720'368'547'759,
      // Numbers that doubles do not hold exactly.
      9'007'199'254'740'993, -9'007'199'254'740'993, 999'999'999'999'999, 1'000'000'000'000'001,
      // Day numbers and times of day as plain numbers.
      730'120, kLastDay, kDay - 1,
  };
  // Adds each power of ten up to 10^18 with the number below it, its negative and the halves
  // around zero: at k = 3 these are 1000, 999, -1000, 500 and -500. At k = 0, power / 10 is 0,
  // which only repeats a zero that AppendOnce drops later.
  for (int64_t k = 0, power = 1; k <= 18; ++k) {
    numbers.insert(numbers.end(), {power, power - 1, -power, 5 * (power / 10), -5 * (power / 10)});
    // Stops at 10^18, since 10^19 does not fit in an int64_t and the multiplication would
    // overflow.
    if (k < 18) power *= 10;
  }
  return {numbers.begin(), numbers.end()};
}

// Day numbers on both sides of the calendar's ends: 1 and kLastDay are the outermost days inside
// it, 0 and kLastDay + 1 the nearest outside. The 64-bit limits are there because a day multiplied
// into milliseconds would overflow.
std::vector<Value> Days() {
  const std::vector<int64_t> days = {
      1,       2,       0,       -1,      59,       60,       365,      366,
      693'594, 730'119, 730'120, 730'179, 730'180,  kLastDay - 1, kLastDay, kLastDay + 1,
      kLastDay + 2, 10'000'000, packet::kInt32Min, packet::kInt32Max,
      std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  return {days.begin(), days.end()};
}

// Milliseconds of a day, around the turns of a second, a minute, an hour and noon. 86,399,000 is
// 23:59:59 exactly, and the next value is one millisecond later. Negative numbers, kDay and what
// lies above it are outside a day.
std::vector<Value> Times() {
  const std::vector<int64_t> times = {
      0,          1,          999,        1000,       1001,       59'999,     60'000,
      3'599'999,  3'600'000,  43'199'999, 43'200'000, 43'200'500, 86'399'000, 86'399'001,
      kDay - 1,   kDay,       kDay + 1,   -1,         -1000,      packet::kInt32Min,
      packet::kInt32Max, std::numeric_limits<int64_t>::max()};
  return {times.begin(), times.end()};
}

std::vector<Value> Floats() {
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  // For a double, min() is the smallest positive normal number. The most negative finite one is
  // -max.
  const double min = std::numeric_limits<double>::min();
  const double tiny = std::numeric_limits<double>::denorm_min();
  return {
      0.0, -0.0, 0.1, -0.1, 0.5, 1.0, -1.0, 1.0 / 3, 2.0 / 3, 0.1 + 0.2, 100.0, 3.25, 12.5,
      // 15, 16 and 17 significant digits.
      123456789012345.0, 1234567890123456.0, 12345678901234567.0, 0.123456789012345,
      0.1234567890123456, 0.12345678901234567, 3.14159265358979, 3.141592653589793,
      -2.718281828459045, 1.00000000000001, 1.000000000000001, 1.0000000000000002,
      // Around 10^15 and 10^16.
      999999999999999.0, 1e15, 1e15 + 1, 1e15 - 1, 1e16, 1e16 + 2, 1e17, 9007199254740993.0,
      4503599627370495.5, 0x1p52, 0x1p53, 0x1p63, 0x1p64,
      // Where a text turns to an exponent, and very large and small ones.
      1e-4, 1e-5, 1.5e-5, 9.99999999999999e-5, 1.23456789012345e-5, 1e20, 1e21, 1e22, 1.5e300,
      1e-300, 1e308, 1.79769313486231e308, std::nextafter(1.79769313486231e308, inf), max, -max,
      std::nextafter(max, 0.0),
      // The smallest normal doubles and the subnormals.
      min, -min, std::nextafter(min, 0.0), std::nextafter(min, 1.0), 2.2250738585072e-308,
      1e-310, tiny, -tiny, 2 * tiny, 4.9e-324,
      // NaNs with and without payloads and signs, infinities.
      Bits(0x7FF8'0000'0000'0000), Bits(0xFFF8'0000'0000'0000), Bits(0x7FF0'0000'0000'0001),
      Bits(0x7FF8'0000'0000'0001), Bits(0xFFF0'0000'0000'0001), Bits(0x7FFF'FFFF'FFFF'FFFF),
      inf, -inf,
      // Day numbers, as a date-time would be misread.
      730120.0, 730120.5 * kDay,
  };
}

// Every power of two from the smallest subnormal to the largest, with its
// neighbours, and numbers of 15, 16 and 17 digits at every tenth exponent.
std::vector<Value> FloatSweep() {
  std::vector<double> values;
  // 2^-1074 is the smallest subnormal and 2^1023 the largest power of two a double holds, so ldexp
  // is exact throughout. The lower neighbour of the first is 0.0, and the upper neighbour of the
  // last is still finite.
  for (int k = -1074; k <= 1023; ++k) {
    const double power = std::ldexp(1.0, k);
    values.insert(values.end(), {power, std::nextafter(power, 0.0),
                                 std::nextafter(power, std::numeric_limits<double>::infinity()),
                                 -power});
  }
  // The exponent moves in steps of seven: -320, -313 and so on up to 303. Near -320 a subnormal
  // keeps only a few digits, so several of the digit strings give the same double.
  for (int e = -320; e <= 308; e += 7) {
    for (const char* digits : {"1.23456789012345e", "1.234567890123456e", "1.2345678901234567e",
                               "9.99999999999999e", "9.999999999999999e", "5.00000000000005e"}) {
      const double value = std::strtod((std::string(digits) + std::to_string(e)).c_str(), nullptr);
      // strtod returns infinity for a number too large, as it would for 9.99999999999999e308.
      // Infinities are fed from Floats instead.
      if (std::isfinite(value)) values.push_back(value);
    }
  }
  return {values.begin(), values.end()};
}

// A stamp is a day number times kDay plus the milliseconds of that day, so day 1 at 500 ms with
// fraction 0.5 is 86,400,500.5. Even on kLastDay doubles lie 1/16 apart, so the quarter fractions
// are exact. After kDay - 1, a fraction of 0.5 or 0.75 tests whether rounding carries into the
// next day.
std::vector<Value> Stamps() {
  std::vector<double> values;
  for (const int64_t day : {int64_t{1}, int64_t{2}, int64_t{730120}, kLastDay}) {
    for (const int64_t ms : {int64_t{0}, int64_t{1}, int64_t{500}, int64_t{999}, int64_t{1000},
                             int64_t{43'200'500}, int64_t{86'399'000}, int64_t{86'399'499},
                             kDay - 1}) {
      for (const double fraction : {0.0, 0.5, 0.25, 0.75}) {
        values.push_back(static_cast<double>(day * kDay + ms) + fraction);
      }
    }
  }
  // The first millisecond past the calendar, 3,652,060 * 86,400,000 = 315,537,984,000,000. The
  // values just below it are still inside, but end - 0.5 and end - 0.75 differ in which whole
  // millisecond is nearest.
  const double end = static_cast<double>((kLastDay + 1) * kDay);
  const double inf = std::numeric_limits<double>::infinity();
  values.insert(values.end(),
                {0.0, -0.0, 0.5, -0.5, -1.0, static_cast<double>(kDay) - 0.5,
                 static_cast<double>(kDay) - 0.75, static_cast<double>(kDay) - 1, end - 0.5,
                 end - 0.75, end - 1, end, end + 1, std::nextafter(end, 0.0), 1e300, 0x1p63,
                 Bits(0x7FF8'0000'0000'0000), Bits(0xFFF8'0000'0000'0000),
                 Bits(0x7FF0'0000'0000'0001), inf, -inf, std::numeric_limits<double>::max(),
                 std::numeric_limits<double>::denorm_min()});
  return {values.begin(), values.end()};
}

std::vector<Value> Texts() {
  using namespace std::string_literals;
  // Texts with a NUL need the s suffix, since a string made from a plain literal ends at its first
  // NUL. A literal is split where a letter such as c would be read as part of the hex escape
  // before it. Lengths differ by unit: 299 x's and an é are 300 characters but 301 bytes of UTF-8.
  std::vector<std::string> texts = {
      "", " ", "a", "ab", "abcd", "abcde", "abcdef", "Zé & <\"a\">",
      // Widths 1 and 5 met by characters of two, three and four bytes.
      "é", "ée", "€", "€x", "𝄞", "𝄞x", "abcé", "abcdé", "abcdéf", "abcd€", "abcd€x", "abcd𝄞",
      "abcd𝄞x", "ééééé", "éééééé",
      // NUL inside, at the front and at the end.
      "\0"s, "\0abc"s, "a\0b"s, "abcd\0e"s, "ab\0"s, "é\0é"s, "\0\0"s,
      // Code-page characters, the five unassigned bytes' characters, and
      // characters Windows-1252 lacks.
      "Š œ Ÿ ‰ ƒ €", "\u0081\u008D\u008F\u0090\u009D", "ā", "中文", "Ωmega", "日本語テキスト",
      "\U0001F600",
      // Not UTF-8, and the three-byte forms of unpaired surrogates.
      "\xFF", "\xC3", "a\xC3", "\xC3(", "\xE2\x82", "abcd\xE2\x82\xAC", "abcd\xE2\x82",
      "\xED\xA0\x80", "\xED\xBF\xBF", "ab\xED\xA0\x80" "cd", "\xC0\xAF", "\xF4\x90\x80\x80",
      "\xF0\x9D\x84", "\x80", "abcd\x80",
      // Numbers of every kind, good and bad.
      "0", "1", "-1", "+1", " 42 ", "\t7\n", "32767", "32768", "-32769", "65535", "65536",
      "2147483648", "4294967295", "4294967296", "9223372036854775807", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809", "00012", "1 2", "1e3", "1.5", "1,5", "-0",
      "-0.0", "0.1", "0,1", ".5", "5.", "++1", "+-1", "1e308", "1e309", "-1e309", "4.9e-324",
      "2e-324", "1e-400", "inf", "-inf", "+inf", "nan", "-nan", "NaN", "Infinity",
      "1.7976931348623157e308", "1.79769313486232e308", "0x10", "12345.678901", "0.00005",
      "0,00005", "999999999999999999999", "922337203685477.5807", "-922337203685477.5808",
      "9223372036854775807e-18", "1e-18", "5e-19", "0.5e1", "1E2", "1e", "e1",
      // Booleans.
      "True", "true", "TRUE", "t", "T", "F", "False", "fa", "tr", "yes", "1 ",
      // Dates in the table's formats, and ones that are none.
      "2001-02-03", "0001-01-01", "9999-12-31", "10000-01-01", "0000-12-31", "2000-02-29",
      "2001-02-29", "1-1-1", "2001-2-3", "03/02/2001", "3/2/2001", "2/3/2001", "03.02.2001",
      "02/03/01", "03022001", "3022001", "2001. 02. 03.", "2001. 2. 3.", "2001-02-03 ",
      " 2001-02-03", "31/12/9999", "1/1/1",
      // Times.
      "12:30:00", "23:59:59", "24:00:00", "12:30", "12", "12:30:00.123", "12:30:00,123",
      "12:30:00.5", "00:00:00.000", "23:59:59.999", "1:2:3", "1:2:3,456", "12.30.00", "123000",
      "123000123", "12 30 00", "12:60:00", "-1:00:00",
      // Dates and times.
      "2001-02-03 12:30:00", "2001-02-03  12:30:00", "2001-02-03\t12:30:00",
      "2001-02-03 12:30:00.123", "03/02/2001 12:30:00", "3/2/2001 1:2:3,456",
      "03.02.2001 12.30.00", "03022001 123000123", "2001. 02. 03. 12 30 00",
      "9999-12-31 23:59:59", "9999-12-31 23:59:59.999", "0001-01-01 00:00:00",
      "2001-02-03T12:30:00", "2/3/01 12:30:00",
      // Around the widest text field.
      std::string(299, 'x'), std::string(300, 'x'), std::string(301, 'x'),
      std::string(299, 'x') + "é", std::string(299, 'x') + "𝄞y", std::string(300, 'x') + "é",
  };
  // One text with the characters of all 256 code-page bytes in order. It begins with NUL, so a
  // route that cuts text at a NUL keeps nothing of it; the copy without its first byte lets the
  // other characters through such a cut.
  std::string every_character;
  for (int byte = 0; byte < 256; ++byte) {
    every_character += packet::Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
  }
  texts.push_back(every_character);
  texts.push_back(every_character.substr(1));
  return {texts.begin(), texts.end()};
}

// Every Windows-1252 byte as its character, alone.
std::vector<Value> Characters() {
  std::vector<Value> characters;
  // The counter is an int because an 8-bit one would wrap before 256 and the loop would never end.
  for (int byte = 0; byte < 256; ++byte) {
    characters.emplace_back(packet::Windows1252ToUtf8(std::string(1, static_cast<char>(byte))));
  }
  return characters;
}

// Every byte, alone.
std::vector<Value> SingleBytes() {
  // Unlike Characters, these are raw bytes, not converted to UTF-8: byte 0xE9 is one byte here but
  // the two bytes C3 A9 there. From 0x80 up, a byte alone is not valid UTF-8.
  std::vector<Value> bytes;
  for (int byte = 0; byte < 256; ++byte) {
    bytes.emplace_back(std::string(1, static_cast<char>(byte)));
  }
  return bytes;
}

std::vector<Value> Bytes() {
  using namespace std::string_literals;
  std::vector<std::string> bytes = {
      "", "\0"s, "\0\0\0\0"s, "a", "abcd", "abcde", "\x01\x02\x03\x04", "\xFF",
      "\x80\x81\x8D\x8F\x90\x9D", "\x89PNG\r\n\x1A\n", "\xC3\xA9", "ab\0\0"s, "\0ab"s,
      std::string(8, '\x7F'), std::string(9, 'b'), std::string(16, '\xAA'), std::string(17, 'c'),
      std::string(300, '\x01'),
  };
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  bytes.push_back(every_byte);
  // The first and the last sixteen byte values, 0x00 to 0x0F and 0xF0 to 0xFF, short enough for
  // fields that cannot hold all 256.
  bytes.push_back(every_byte.substr(0, 16));
  bytes.push_back(every_byte.substr(240, 16));
  return {bytes.begin(), bytes.end()};
}

// clang-format on

// Which groups a field holds in its own alternative.
std::vector<const ValueGroup*> OwnGroups(const dataset::FieldShape& field) {
  // The names below must match those in ValueGroups letter for letter: one without a match adds
  // nothing and raises no error. A class not listed gets no group, so DirectValues treats every
  // group as foreign to it and FileValues gives null alone.
  const packet::FieldKindInfo& kind = KindInfo(field.kind);
  std::vector<std::string_view> names;
  switch (kind.value_class) {
    case ValueClass::kInteger:
    // A fixed-point value is held as a scaled integer, so with 2 decimals 1250 means 12.50, and
    // the integer group serves both classes.
    case ValueClass::kFixed:
      names = {"integers"};
      break;
    case ValueClass::kBoolean:
      names = {"booleans"};
      break;
    case ValueClass::kFloat:
      names = {"floats", "float sweep"};
      break;
    case ValueClass::kDate:
      names = {"days"};
      break;
    case ValueClass::kTime:
      names = {"times"};
      break;
    case ValueClass::kDateTime:
      names = {"stamps"};
      break;
    case ValueClass::kText:
      names = {"texts", "characters", "bytes"};
      break;
    case ValueClass::kBytes:
      // A braced list cannot be an operand of the conditional operator, hence the vector type
      // written out on both sides.
      names = kind.is_blob
                  ? std::vector<std::string_view>{"bytes", "single bytes", "texts", "characters"}
                  : std::vector<std::string_view>{"bytes", "single bytes"};
      break;
    default:
      break;
  }
  // The pointers lead into the static vector of ValueGroups and stay valid for the whole run. They
  // come in that vector's order, whatever the order of the names.
  std::vector<const ValueGroup*> groups;
  for (const ValueGroup& group : ValueGroups()) {
    for (const std::string_view name : names) {
      if (group.name == name) groups.push_back(&group);
    }
  }
  return groups;
}

// Equal means the same alternative and the same content, so integer 1 and float 1.0 differ.
// Doubles are compared by bits, because == would call a NaN different from itself and 0.0 the same
// as -0.0.
bool SameValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(std::get<double>(b));
  }
  return a == b;
}

// A group with an empty `toward` list goes to every writing field; otherwise the writing field's
// class must be in the list. This keeps the thousands of values in the float sweep to float
// targets.
bool FedToward(const ValueGroup& group, const dataset::FieldShape& toward) {
  const ValueClass writing = KindInfo(toward.kind).value_class;
  return group.toward.empty() ||
         std::find(group.toward.begin(), group.toward.end(), writing) != group.toward.end();
}

// A value's alternative and exact bytes, which tell it from every other.
std::string ExactKey(const Value& value) {
  // The alternative's index comes first, so that a null and an empty string, which add no further
  // bytes, still get different keys. Doubles add their raw bytes, which keeps the key in step with
  // SameValue.
  std::string key(1, static_cast<char>(value.index()));
  if (const auto* i = std::get_if<int64_t>(&value)) {
    key.append(reinterpret_cast<const char*>(i), sizeof *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    key.append(reinterpret_cast<const char*>(d), sizeof *d);
  } else if (const auto* b = std::get_if<bool>(&value)) {
    key.push_back(*b ? '1' : '0');
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    key += *text;
  }
  return key;
}

// Appends `value` unless `values` holds it already (`seen` holds the
// values' exact keys).
void AppendOnce(const Value& value, std::unordered_set<std::string>* seen,
                std::vector<Value>* values) {
  // insert reports true only for a new key, so the first of several equal values stays and the
  // order of arrival is kept.
  if (seen->insert(ExactKey(value)).second) values->push_back(value);
}

}  // namespace

const std::vector<ValueGroup>& ValueGroups() {
  // Built on the first call and not changed afterwards. OwnGroups hands out addresses of these
  // elements and DirectValues compares them, so the vector must not be copied or grown between
  // those uses.
  static const std::vector<ValueGroup> groups = {
      {"integers", Integers(), {}},
      {"booleans", {false, true}, {}},
      {"floats", Floats(), {}},
      {"float sweep", FloatSweep(), {ValueClass::kFloat}},
      {"days", Days(), {}},
      {"times", Times(), {}},
      {"stamps", Stamps(), {}},
      {"texts", Texts(), {}},
      {"characters", Characters(), {ValueClass::kText, ValueClass::kBytes}},
      {"bytes", Bytes(), {}},
      {"single bytes", SingleBytes(), {ValueClass::kText, ValueClass::kBytes}},
  };
  return groups;
}

const std::vector<FieldDef>& TableFields() {
  // The lambda runs once and lets the list be completed before it becomes const. FileValues caches
  // by field name, so fields with different layouts need different names.
  static const std::vector<FieldDef> fields = [] {
    std::vector<FieldDef> made = fuzz::EveryKindFields();
    made.push_back(fuzz::FramedField("Text", FieldKind::kString));
    made.push_back(fuzz::FramedField("Wide", FieldKind::kWideString));
    return made;
  }();
  return fields;
}

std::vector<Value> DirectValues(const dataset::FieldShape& field,
                                const dataset::FieldShape& toward) {
  // Values of the field's own groups are taken in full and those of other groups only sampled,
  // with null always first. The result may hold alternatives that a decoded file would not give
  // for this field; FileValues covers what files give.
  const std::vector<const ValueGroup*> own = OwnGroups(field);
  std::vector<Value> values;
  std::unordered_set<std::string> seen;
  AppendOnce(Value(), &seen, &values);
  for (const ValueGroup& group : ValueGroups()) {
    if (!FedToward(group, toward)) continue;
    // Compares addresses, not contents, which works because both sides refer to the elements of
    // the one static vector.
    if (std::find(own.begin(), own.end(), &group) != own.end()) {
      for (const Value& value : group.values) AppendOnce(value, &seen, &values);
      continue;
    }
    // Held in an alternative the field does not use: a few of them.
    constexpr size_t kForeign = 6;
    // Whole division can give slightly more than six values: 22 days give a step of 3, hence
    // indices 0, 3 and on to 21, eight in all. The lower bound of 1 matters for small groups: two
    // booleans give 0, and the loop would not advance.
    const size_t step = std::max<size_t>(1, group.values.size() / kForeign);
    for (size_t i = 0; i < group.values.size(); i += step) {
      AppendOnce(group.values[i], &seen, &values);
    }
  }
  return values;
}

// Returns the encoded packet, or an empty string if encoding fails, which callers must check for.
// One value that cannot be encoded costs the whole packet, not just its row. With no rows it makes
// a file that has fields but no records.
std::string BinaryPacket(const std::vector<FieldDef>& fields,
                         const std::vector<std::vector<Value>>& rows) {
  packet::Packet shape;
  shape.fields = fields;
  for (const std::vector<Value>& row : rows) shape.records.Append(0, row);
  std::string bytes;
  if (!packet::EncodePacket(shape, packet::PacketForm::kBinary, &bytes).ok()) return {};
  return bytes;
}

// The writing field matters only through the groups it lets in, so targets that admit the same
// groups share one cached list.
const std::vector<Value>& FileValues(const FieldDef& field, const FieldDef& toward) {
  const dataset::FieldShape shape = dataset::ShapeOf(field);
  const dataset::FieldShape toward_shape = dataset::ShapeOf(toward);
  std::vector<const ValueGroup*> groups;
  for (const ValueGroup* group : OwnGroups(shape)) {
    if (FedToward(*group, toward_shape)) groups.push_back(group);
  }
  // Map nodes do not move when others are added, so references returned earlier stay valid as the
  // cache grows.
  static std::map<std::pair<std::string, std::vector<const ValueGroup*>>, std::vector<Value>> cache;
  auto key = std::make_pair(field.name, groups);
  const auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  std::vector<Value> values;
  std::unordered_set<std::string> seen;
  AppendOnce(Value(), &seen, &values);
  for (const ValueGroup* group : groups) {
    for (const Value& value : group->values) {
      // Each value travels in a packet of its own, so one that the field cannot store is skipped
      // without losing the others.
      const std::string bytes = BinaryPacket({field}, {{value}});
      packet::Packet decoded;
      if (bytes.empty() || !packet::DecodePacket(bytes, &decoded).ok) continue;
      // Keeps the decoded value, not the one put in: storing may change it, and several inputs may
      // then come back as one.
      AppendOnce(decoded.records[0].values[0], &seen, &values);
    }
  }
  return cache.emplace(std::move(key), std::move(values)).first->second;
}

const std::vector<std::unique_ptr<dataset::TextForms>>& VariedForms() {
  // The order is that of VariedSettings, and tests pick entries by index, so reordering the
  // settings changes what those tests check.
  static const std::vector<std::unique_ptr<dataset::TextForms>> forms = [] {
    std::vector<std::unique_ptr<dataset::TextForms>> made;
    for (const dataset::FormatSettings& settings : fuzz::VariedSettings()) {
      made.push_back(std::make_unique<dataset::TextForms>(settings));
    }
    return made;
  }();
  return forms;
}

// True for the classes whose text depends on the decimal separator or on the date and time
// formats. For the others, repeating a case under each of the varied settings would add nothing.
bool UsesSettings(const dataset::FieldShape& field) {
  switch (KindInfo(field.kind).value_class) {
    case ValueClass::kFloat:
    case ValueClass::kFixed:
    case ValueClass::kDate:
    case ValueClass::kTime:
    case ValueClass::kDateTime:
      return true;
    default:
      return false;
  }
}

std::string DescribeSettings(const dataset::FormatSettings& settings) {
  return std::string("separator '") + settings.decimal_separator + "', dates '" +
         settings.short_date_format + "', times '" + settings.long_time_format + "'";
}

std::string DescribeShape(const dataset::FieldShape& shape) {
  std::string text = "'" + shape.name + "' " + std::string(packet::KindName(shape.kind));
  // A width of 0 is left out, while decimals are shown for a fixed-point field even when they are
  // 0.
  if (shape.width > 0) text += " width " + std::to_string(shape.width);
  if (KindInfo(shape.kind).value_class == ValueClass::kFixed) {
    text += " decimals " + std::to_string(shape.decimals);
  }
  return text;
}

// Returns an empty string when step and text route agree, otherwise a description of the
// difference. The step may decline a value, but must then leave the output as it was; if it takes
// the value, the text route must succeed with the same bits.
std::string CompareStep(const dataset::TransferStep& step, const Value& value, size_t* taken) {
  bool failed = false;
  Value reference;
  std::string error;
  std::string text;
  try {
    reference = step.ThroughText(value, &text);
  } catch (const std::exception& thrown) {
    // A failure of the text route is a result to compare, not an error of the test: the step must
    // then decline.
    failed = true;
    error = thrown.what();
  }
  // What the record being inserted may already hold there: nothing, a
  // text (whose storage the step keeps) or another value.
  const Value before[] = {Value(), Value(std::string("held before")), Value(int64_t{-7})};
  bool took = false;
  for (const Value& held : before) {
    Value out = held;
    if (!step.TryApply(value, &out)) {
      // Compared with what was held before, so a step that clears or half-writes the output and
      // then declines is caught.
      if (!SameValue(out, held)) {
        return "value " + fuzz::DescribeValue(value) + ": the step declined but changed " +
               fuzz::DescribeValue(held) + " to " + fuzz::DescribeValue(out);
      }
      continue;
    }
    took = true;
    // `failed` is tested first because `reference` then holds no result, and an output that
    // happened to equal it must not pass.
    if (failed || !SameValue(out, reference)) {
      return "value " + fuzz::DescribeValue(value) + ": " +
             (failed ? "the text route fails with '" + error + "'"
                     : "the text route stores " + fuzz::DescribeValue(reference)) +
             ", the step stores " + fuzz::DescribeValue(out);
    }
  }
  // Counts the value once, however many of the three earlier contents it was applied over, and not
  // at all if a difference was returned.
  if (took) ++*taken;
  return {};
}

}  // namespace tambrel::testing
