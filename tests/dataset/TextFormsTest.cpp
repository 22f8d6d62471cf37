/*
 * Checks the conversion between a stored Value and its text: ToText writes a value under a
 * FieldShape and a set of format settings, and FromText parses the text back or throws
 * EDatabaseError. Tables fix exact texts, values and messages, and generated sets then send values
 * through both directions and compare what returns. Float text is also held against printf and
 * from_chars as independent references. The cases share three TextForms objects, one for each
 * Look, which FormsFor builds once. Random input comes from generators with fixed seeds, so a
 * failure can be repeated.
 */
#include "dataset/TextForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet/Calendar.h"
#include "dataset/DatabaseError.h"
#include "packet/TextEncoding.h"

namespace tambrel::dataset {
namespace {

using namespace tambrel::packet;

using K = FieldKind;
using std::string_literals::operator""s;

// The settings the cases run under.
enum Look { kDefaults, kBrazil, kMilliseconds };

// Each look changes just the settings it needs: kBrazil keeps the default time format, and
// kMilliseconds keeps '.' as separator. The float tests therefore run two looks, because the third
// would give the same float text. They also take the separator for their expected texts from here,
// so a change here moves both sides of the comparison.
FormatSettings SettingsFor(Look look) {
  FormatSettings settings;  // '.', yyyy-mm-dd, hh:nn:ss
  if (look == kBrazil) {
    settings.decimal_separator = ',';
    settings.short_date_format = "dd/mm/yyyy";
  } else if (look == kMilliseconds) {
    settings.short_date_format = "d/m/yyyy";
    settings.long_time_format = "h:nn:ss.zzz";
  }
  return settings;
}

// The first call builds all three objects, whichever look it asks for, and they live until the
// program ends, so callers may hold the reference. A look without a branch of its own gets the
// defaults.
const TextForms& FormsFor(Look look) {
  static const TextForms defaults(SettingsFor(kDefaults));
  static const TextForms brazil(SettingsFor(kBrazil));
  static const TextForms milliseconds(SettingsFor(kMilliseconds));
  return look == kBrazil ? brazil : look == kMilliseconds ? milliseconds : defaults;
}

// The field name is fixed because the expected messages quote 'Vidas'. A width of 0 sets no limit,
// as the cases with longer text show, and decimals matters just for kFixed.
FieldShape Shape(FieldKind kind, size_t width = 0, int decimals = 0) {
  return FieldShape{kind, "Vidas", width, decimals};
}

// Day numbers count from 0001-01-01 as day 1, so 9999-12-31 is day 3'652'059.
int64_t Day(int year, int month, int day) {
  return DayNumberFromCivil(CivilDate{year, month, day});
}

// A date and time is held as a double that counts milliseconds: Stamp(1, 1) is 86'400'001. The
// last moment of year 9999 is about 3.2e14, far below 2^53, so the conversion to double loses
// nothing.
double Stamp(int64_t day_number, int64_t milliseconds) {
  return static_cast<double>(day_number * kMillisecondsPerDay + milliseconds);
}

// The message FromText throws, or nothing when it accepts the text.
std::optional<std::string> WriteError(const TextForms& forms, const FieldShape& shape,
                                      std::string_view text) {
  // Only EDatabaseError is turned into a result. An exception of another type leaves this function
  // and fails the test that called it.
  try {
    forms.FromText(shape, text);
  } catch (const EDatabaseError& error) {
    // The message is copied because what() points into the exception object, which is gone once
    // the handler ends.
    return std::string(error.what());
  }
  return std::nullopt;
}

// Stands for the null field value. Rows that expect an error also carry it, but there the value
// column is not compared.
const Value kNull = std::monostate{};

// One text written to a field: the value it must give and the text that
// value reads back as, or the exact message it must be refused with.
struct Case {
  // Selects the parsing and formatting rules. It also decides what empty text means: null for
  // numbers, dates, times, booleans and bytes, but empty content for strings, memos and blobs.
  FieldKind kind;
  Look look;
  // A limit in characters, not UTF-8 bytes: width 3 turns "çãõé" into "çãõ", which takes six
  // bytes.
  size_t width;
  int decimals;
  // A std::string rather than a char pointer, so that a row can hold NUL characters inside the
  // text.
  std::string in;
  // Compared as a variant, so the alternative counts as well as the number: int64_t{45} does not
  // equal 45.0.
  Value value;
  std::string error;  // empty: the text is accepted
  // May differ from the input, since reading gives one normal form: "007" comes back as "7" and
  // "1e2" with two decimals as "100".
  std::string out;
};

// Literals with embedded NULs need the s suffix, which takes the length from the literal. Without
// it the string would end at the first NUL, and "ab\0cd" would test no more than "ab".
std::vector<Case> Cases() {
  // These three tails follow the refused text in quotes, exactly as it was written: the blank in
  // "' '" or "' True'" must survive into the message.
  const std::string kInteger = " is not a valid integer value for field 'Vidas'";
  const std::string kFloat = " is not a valid floating point value for field 'Vidas'";
  const std::string kBoolean = " is not a valid boolean value for field 'Vidas'";
  // Holds no input text, because nested and unset kinds are refused whatever the text says.
  const std::string kNotString = "Cannot access field 'Vidas' as type String";
  // Sixteen-bit kinds have two failures. A number that fits 32 bits but not the field gives the
  // range message, as 70000 does; a larger one such as 5000000000 is called no valid integer. The
  // 32-bit and 64-bit kinds give the integer message in both situations. For kFixed the value is
  // the number times ten to the decimals: "12.345" with two decimals is 1234.5, rounded to 1235
  // and read back as "12.35". Times count milliseconds: "7:05" is 7 * 3'600'000 + 5 * 60'000 =
  // 25'500'000.
  return {
      // Text: cut to the width in characters, ended by NUL; empty is not null.
      {K::kString, kDefaults, 5, 0, "abcdefg", "abcde"s, "", "abcde"},
      {K::kString, kDefaults, 3, 0, "çãõé", "çãõ"s, "", "çãõ"},
      {K::kString, kDefaults, 0, 0, "ab\0cd"s, "ab"s, "", "ab"},
      {K::kString, kDefaults, 0, 0, "\0cd"s, ""s, "", ""},
      {K::kString, kDefaults, 4, 0, "", ""s, "", ""},
      {K::kString, kDefaults, 4, 0, "  a ", "  a "s, "", "  a "},
      {K::kWideString, kDefaults, 4, 0, "日本語テキスト", "日本語テ"s, "", "日本語テ"},
      {K::kWideString, kDefaults, 0, 0, "€uro 𝄞", "€uro 𝄞"s, "", "€uro 𝄞"},
      // An unpaired surrogate of wide text (its three-byte form) is one
      // character, kept whole or cut whole.
      {K::kWideString, kDefaults, 2, 0, "\xED\xA0\x80" "ab", "\xED\xA0\x80" "a"s, "",
       "\xED\xA0\x80" "a"},
      {K::kWideString, kDefaults, 2, 0, "a\xED\xBF\xBF\xED\xA0\x80", "a\xED\xBF\xBF"s, "",
       "a\xED\xBF\xBF"},
      {K::kWideMemo, kDefaults, 0, 0, "x\xED\xB0\x80", "x\xED\xB0\x80"s, "", "x\xED\xB0\x80"},
      // Whole numbers.
      {K::kInt32, kDefaults, 0, 0, "123", int64_t{123}, "", "123"},
      {K::kInt32, kDefaults, 0, 0, "-45", int64_t{-45}, "", "-45"},
      {K::kInt32, kDefaults, 0, 0, " +7 ", int64_t{7}, "", "7"},
      {K::kInt32, kDefaults, 0, 0, "007", int64_t{7}, "", "7"},
      {K::kInt32, kDefaults, 0, 0, "", kNull, "", ""},
      {K::kInt32, kDefaults, 0, 0, "abc", kNull, "'abc'" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, "1.5", kNull, "'1.5'" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, "1 2", kNull, "'1 2'" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, "--1", kNull, "'--1'" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, "-", kNull, "'-'" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, " ", kNull, "' '" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, "2147483648", kNull, "'2147483648'" + kInteger, ""},
      {K::kInt32, kDefaults, 0, 0, "-2147483648", int64_t{-2147483648}, "", "-2147483648"},
      {K::kInt16, kDefaults, 0, 0, "32767", int64_t{32767}, "", "32767"},
      {K::kInt16, kDefaults, 0, 0, "70000", kNull,
       "70000 is not a valid value for field 'Vidas'. The allowed range is -32768 to 32767", ""},
      {K::kInt16, kDefaults, 0, 0, "-32769", kNull,
       "-32769 is not a valid value for field 'Vidas'. The allowed range is -32768 to 32767", ""},
      {K::kInt16, kDefaults, 0, 0, "5000000000", kNull, "'5000000000'" + kInteger, ""},
      {K::kUInt16, kDefaults, 0, 0, "65535", int64_t{65535}, "", "65535"},
      {K::kUInt16, kDefaults, 0, 0, "-1", kNull,
       "-1 is not a valid value for field 'Vidas'. The allowed range is 0 to 65535", ""},
      {K::kUInt16, kDefaults, 0, 0, "65536", kNull,
       "65536 is not a valid value for field 'Vidas'. The allowed range is 0 to 65535", ""},
      {K::kUInt32, kDefaults, 0, 0, "4294967295", int64_t{4294967295}, "", "4294967295"},
      {K::kUInt32, kDefaults, 0, 0, "4294967296", kNull, "'4294967296'" + kInteger, ""},
      {K::kUInt32, kDefaults, 0, 0, "-1", kNull, "'-1'" + kInteger, ""},
      {K::kInt64, kDefaults, 0, 0, "-9223372036854775808", std::numeric_limits<int64_t>::min(), "",
       "-9223372036854775808"},
      {K::kInt64, kDefaults, 0, 0, "9223372036854775808", kNull, "'9223372036854775808'" + kInteger,
       ""},
      // Floating point and money: 15 significant digits, the settings' separator.
      {K::kFloat, kDefaults, 0, 0, "0.333333333333333", 0.333333333333333, "", "0.333333333333333"},
      {K::kFloat, kDefaults, 0, 0, "0.1", 0.1, "", "0.1"},
      {K::kFloat, kDefaults, 0, 0, "45", 45.0, "", "45"},
      {K::kFloat, kDefaults, 0, 0, "1e20", 1e20, "", "1e+20"},
      {K::kFloat, kDefaults, 0, 0, " 1E+20 ", 1e20, "", "1e+20"},
      {K::kFloat, kDefaults, 0, 0, "-2.5e-7", -2.5e-7, "", "-2.5e-07"},
      {K::kFloat, kDefaults, 0, 0, "+.5", 0.5, "", "0.5"},
      {K::kFloat, kDefaults, 0, 0, "0.12345678901234567", 0.12345678901234567, "",
       "0.123456789012346"},
      {K::kFloat, kDefaults, 0, 0, "", kNull, "", ""},
      {K::kFloat, kDefaults, 0, 0, "3,25", kNull, "'3,25'" + kFloat, ""},
      {K::kFloat, kDefaults, 0, 0, "abc", kNull, "'abc'" + kFloat, ""},
      {K::kFloat, kDefaults, 0, 0, "1e", kNull, "'1e'" + kFloat, ""},
      {K::kFloat, kDefaults, 0, 0, "0x10", kNull, "'0x10'" + kFloat, ""},
      {K::kFloat, kDefaults, 0, 0, "+-1", kNull, "'+-1'" + kFloat, ""},
      {K::kFloat, kDefaults, 0, 0, "1e400", kNull, "'1e400'" + kFloat, ""},
      {K::kFloat, kBrazil, 0, 0, "3,25", 3.25, "", "3,25"},
      {K::kFloat, kBrazil, 0, 0, "-1,5e+20", -1.5e20, "", "-1,5e+20"},
      {K::kFloat, kBrazil, 0, 0, "3.25", kNull, "'3.25'" + kFloat, ""},
      {K::kMoney, kDefaults, 0, 0, "12.50", 12.5, "", "12.5"},
      {K::kMoney, kBrazil, 0, 0, "1234,56", 1234.56, "", "1234,56"},
      // Fixed-point: rounded half away from zero to the field's decimals,
      // read as money text with at most four decimals.
      {K::kFixed, kDefaults, 0, 2, "646.00", int64_t{64600}, "", "646"},
      {K::kFixed, kDefaults, 0, 2, "12.50", int64_t{1250}, "", "12.5"},
      {K::kFixed, kDefaults, 0, 2, "12.345", int64_t{1235}, "", "12.35"},
      {K::kFixed, kDefaults, 0, 2, "-12.345", int64_t{-1235}, "", "-12.35"},
      {K::kFixed, kDefaults, 0, 2, "-0.001", int64_t{0}, "", "0"},
      {K::kFixed, kDefaults, 0, 2, "1e2", int64_t{10000}, "", "100"},
      {K::kFixed, kDefaults, 0, 2, ".5", int64_t{50}, "", "0.5"},
      {K::kFixed, kDefaults, 0, 0, "2.5", int64_t{3}, "", "3"},
      {K::kFixed, kDefaults, 0, 6, "1.23456789", int64_t{1234568}, "", "1.2346"},
      {K::kFixed, kDefaults, 0, 4, "0.00005", int64_t{1}, "", "0.0001"},
      {K::kFixed, kBrazil, 0, 2, "7,5", int64_t{750}, "", "7,5"},
      {K::kFixed, kDefaults, 0, 2, "92233720368547758.07", std::numeric_limits<int64_t>::max(), "",
       "92233720368547758.07"},
      {K::kFixed, kDefaults, 0, 2, "-92233720368547758.08", std::numeric_limits<int64_t>::min(), "",
       "-92233720368547758.08"},
      {K::kFixed, kDefaults, 0, 2, "92233720368547758.08", kNull, "'92233720368547758.08'" + kFloat,
       ""},
      {K::kFixed, kDefaults, 0, 2, "1e30", kNull, "'1e30'" + kFloat, ""},
      {K::kFixed, kDefaults, 0, 2, "", kNull, "", ""},
      {K::kFixed, kDefaults, 0, 2, "1,5", kNull, "'1,5'" + kFloat, ""},
      {K::kFixed, kDefaults, 0, 2, "abc", kNull, "'abc'" + kFloat, ""},
      {K::kFixed, kDefaults, 0, 2, ".", kNull, "'.'" + kFloat, ""},
      // True/false: a beginning of "False", else of "True", ignoring case.
      {K::kBoolean, kDefaults, 0, 0, "True", true, "", "True"},
      {K::kBoolean, kDefaults, 0, 0, "False", false, "", "False"},
      {K::kBoolean, kDefaults, 0, 0, "fAL", false, "", "False"},
      {K::kBoolean, kDefaults, 0, 0, "T", true, "", "True"},
      {K::kBoolean, kDefaults, 0, 0, "TRUE", true, "", "True"},
      {K::kBoolean, kDefaults, 0, 0, "", kNull, "", ""},
      {K::kBoolean, kDefaults, 0, 0, "yes", kNull, "'yes'" + kBoolean, ""},
      {K::kBoolean, kDefaults, 0, 0, "Truex", kNull, "'Truex'" + kBoolean, ""},
      {K::kBoolean, kDefaults, 0, 0, " True", kNull, "' True'" + kBoolean, ""},
      {K::kBoolean, kDefaults, 0, 0, "1", kNull, "'1'" + kBoolean, ""},
      // Dates: the short date format; any real date of the years 1 to 9999.
      {K::kDate, kDefaults, 0, 0, "0001-01-01", int64_t{1}, "", "0001-01-01"},
      {K::kDate, kDefaults, 0, 0, "9999-12-31", int64_t{3'652'059}, "", "9999-12-31"},
      {K::kDate, kDefaults, 0, 0, "2024-02-29", Day(2024, 2, 29), "", "2024-02-29"},
      {K::kDate, kDefaults, 0, 0, " 2024-1-5 ", Day(2024, 1, 5), "", "2024-01-05"},
      {K::kDate, kBrazil, 0, 0, "29/02/2024", Day(2024, 2, 29), "", "29/02/2024"},
      {K::kDate, kMilliseconds, 0, 0, "7/3/5", Day(5, 3, 7), "", "7/3/0005"},
      {K::kDate, kDefaults, 0, 0, "", kNull, "", ""},
      {K::kDate, kDefaults, 0, 0, "2023-02-29", kNull, "'2023-02-29' is not a valid date", ""},
      {K::kDate, kDefaults, 0, 0, "0000-12-31", kNull, "'0000-12-31' is not a valid date", ""},
      {K::kDate, kDefaults, 0, 0, "10000-01-01", kNull, "'10000-01-01' is not a valid date", ""},
      {K::kDate, kDefaults, 0, 0, "2024/02/29", kNull, "'2024/02/29' is not a valid date", ""},
      {K::kDate, kDefaults, 0, 0, "2024-02-29 10:00:00", kNull,
       "'2024-02-29 10:00:00' is not a valid date", ""},
      {K::kDate, kBrazil, 0, 0, "2024-02-29", kNull, "'2024-02-29' is not a valid date", ""},
      // Times: the long time format, 24-hour; seconds may be left out.
      {K::kTime, kDefaults, 0, 0, "00:00:00", int64_t{0}, "", "00:00:00"},
      {K::kTime, kDefaults, 0, 0, "23:59:59", int64_t{86'399'000}, "", "23:59:59"},
      {K::kTime, kDefaults, 0, 0, "7:05", int64_t{25'500'000}, "", "07:05:00"},
      {K::kTime, kMilliseconds, 0, 0, "23:59:59.999", int64_t{86'399'999}, "", "23:59:59.999"},
      {K::kTime, kMilliseconds, 0, 0, "08:00:01", int64_t{28'801'000}, "", "8:00:01.000"},
      {K::kTime, kDefaults, 0, 0, "", kNull, "", ""},
      {K::kTime, kDefaults, 0, 0, "24:00:00", kNull, "'24:00:00' is not a valid time", ""},
      {K::kTime, kDefaults, 0, 0, "12:60:00", kNull, "'12:60:00' is not a valid time", ""},
      {K::kTime, kDefaults, 0, 0, "12", kNull, "'12' is not a valid time", ""},
      {K::kTime, kDefaults, 0, 0, "12:00:00 PM", kNull, "'12:00:00 PM' is not a valid time", ""},
      {K::kTime, kMilliseconds, 0, 0, "12:00:00.5", kNull, "'12:00:00.5' is not a valid time", ""},
      // Date and time: the date, then the time unless it is midnight.
      {K::kDateTime, kDefaults, 0, 0, "2024-02-29", Stamp(Day(2024, 2, 29), 0), "", "2024-02-29"},
      {K::kDateTime, kDefaults, 0, 0, "2024-02-29 00:00:00", Stamp(Day(2024, 2, 29), 0), "",
       "2024-02-29"},
      {K::kDateTime, kDefaults, 0, 0, "2024-02-29 13:45:10", Stamp(Day(2024, 2, 29), 49'510'000),
       "", "2024-02-29 13:45:10"},
      {K::kDateTime, kDefaults, 0, 0, "2024-02-29   13:45", Stamp(Day(2024, 2, 29), 49'500'000), "",
       "2024-02-29 13:45:00"},
      {K::kDateTime, kBrazil, 0, 0, "29/02/2024 13:45:10", Stamp(Day(2024, 2, 29), 49'510'000), "",
       "29/02/2024 13:45:10"},
      {K::kDateTime, kMilliseconds, 0, 0, "1/1/1 0:00:00.001", Stamp(1, 1), "",
       "1/1/0001 0:00:00.001"},
      {K::kDateTime, kDefaults, 0, 0, "", kNull, "", ""},
      {K::kDateTime, kDefaults, 0, 0, "2024-02-29T13:45:10", kNull,
       "'2024-02-29T13:45:10' is not a valid date and time", ""},
      {K::kDateTime, kDefaults, 0, 0, "13:45:10", kNull, "'13:45:10' is not a valid date and time",
       ""},
      {K::kDateTime, kDefaults, 0, 0, "2024-02-30 10:00:00", kNull,
       "'2024-02-30 10:00:00' is not a valid date and time", ""},
      // Bytes: one Windows-1252 byte per character, cut to the width.
      {K::kBytes, kDefaults, 3, 0, "abcd", "abc"s, "", "abc"},
      {K::kBytes, kDefaults, 0, 0, "é€", "\xE9\x80"s, "", "é€"},
      {K::kBytes, kDefaults, 0, 0, "a\0b"s, "a\0b"s, "", "a\0b"s},
      {K::kBytes, kDefaults, 0, 0, "日", "?"s, "", "?"},
      {K::kBytes, kDefaults, 0, 0, "a\xED\xA0\x80" "b", "a?b"s, "", "a?b"},
      {K::kBytes, kDefaults, 0, 0, "", kNull, "", ""},
      // Blobs, memos, graphics: byte for byte, empty is not null.
      {K::kMemo, kDefaults, 0, 0, "linha 1\r\nlinha 2", "linha 1\r\nlinha 2"s, "",
       "linha 1\r\nlinha 2"},
      {K::kMemo, kDefaults, 0, 0, "", ""s, "", ""},
      {K::kWideMemo, kDefaults, 0, 0, "ação 日本", "ação 日本"s, "", "ação 日本"},
      {K::kBlob, kDefaults, 0, 0, "a\0\xFF"s, "a\0\xFF"s, "", "a\0\xFF"s},
      {K::kGraphic, kDefaults, 0, 0, "\xFF\xD8\xFF\xE0"s, "\xFF\xD8\xFF\xE0"s, "",
       "\xFF\xD8\xFF\xE0"s},
      // Nested and unset fields take no text, not even the empty one.
      {K::kNestedTable, kDefaults, 0, 0, "x", kNull, kNotString, ""},
      {K::kNestedRecord, kDefaults, 0, 0, "", kNull, kNotString, ""},
      {K::kArray, kDefaults, 0, 0, "1", kNull, kNotString, ""},
      {K::kUnset, kDefaults, 0, 0, "1", kNull, kNotString, ""},
  };
}

// The text is parsed first through WriteError, to catch a message, and parsed again for the value
// once it is known to be accepted. The value then goes through ToText, so one row covers both
// directions.
TEST(TextFormsTest, WritesAndReadsBack) {
  for (const Case& c : Cases()) {
    // The trace lasts to the end of the loop body and names the row, since the failing line is the
    // same for the whole table.
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " look " << c.look
                                    << " text '" << c.in << "'");
    const TextForms& forms = FormsFor(c.look);
    const FieldShape shape = Shape(c.kind, c.width, c.decimals);
    const std::optional<std::string> error = WriteError(forms, shape, c.in);
    // If a text is wrongly accepted, error is nullopt, which equals no string, so the comparison
    // fails as it should.
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    // ASSERT ends the whole test here, because the FromText call below would throw for a refused
    // text. The rows after it are then not run.
    ASSERT_EQ(error, std::nullopt);
    const Value value = forms.FromText(shape, c.in);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(forms.ToText(shape, value), c.out);
  }
}

// General format keeps 15 significant digits, drops trailing zeros and uses an exponent of at
// least two digits for numbers below 1e-4 or from 1e15 up. So 123456789012345 stays plain while
// 1e15 becomes "1e+15".
TEST(TextFormsTest, ReadsFloatsInGeneralFormat) {
  const TextForms& forms = FormsFor(kDefaults);
  const FieldShape shape = Shape(K::kFloat);
  EXPECT_EQ(forms.ToText(shape, 1.0 / 3), "0.333333333333333");
  // The sum is 0.30000000000000004 as a double. The difference from 0.3 lies in the 17th digit, so
  // 15 digits hide it.
  EXPECT_EQ(forms.ToText(shape, 0.1 + 0.2), "0.3");
  // The sign of a negative zero is kept, so that the text can give the same bits back.
  EXPECT_EQ(forms.ToText(shape, -0.0), "-0");
  EXPECT_EQ(forms.ToText(shape, 1e-5), "1e-05");
  EXPECT_EQ(forms.ToText(shape, 123456789012345.0), "123456789012345");
  EXPECT_EQ(forms.ToText(shape, 1e15), "1e+15");
  EXPECT_EQ(FormsFor(kBrazil).ToText(shape, 2.5e-7), "2,5e-07");

  // The largest double rounds up to 15 digits beyond the double range, so it
  // reads as the largest 15-digit text below it, which writes back.
  const double largest = std::numeric_limits<double>::max();
  // The value is 1.7976931348623157e308. Normal rounding would give 1.79769313486232e308, which is
  // more than a double can hold and could not be parsed again, so the last digit stays 1.
  const std::string text = forms.ToText(shape, -largest);
  EXPECT_EQ(text, "-1.79769313486231e+308");
  const double back = std::get<double>(forms.FromText(shape, text));
  // Leaving out the final 57 changes the number by about 3 parts in 10^15, which is within the
  // tolerance.
  EXPECT_NEAR(back / -largest, 1.0, 1e-14);

  const double smallest = std::numeric_limits<double>::denorm_min();
  // The text has 15 digits although the value has a single significant bit. Its neighbours are
  // zero and twice its size, so the text still parses to the same double.
  EXPECT_EQ(forms.FromText(shape, forms.ToText(shape, smallest)), Value(smallest));

  // Non-numbers a file may hold read as texts that write back.
  EXPECT_EQ(forms.ToText(shape, -std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(forms.FromText(shape, "-inf"), Value(-std::numeric_limits<double>::infinity()));
  // A NaN is unequal to itself, so comparing two Values would fail here even when the result is
  // right.
  EXPECT_TRUE(std::isnan(std::get<double>(
      forms.FromText(shape, forms.ToText(shape, std::numeric_limits<double>::quiet_NaN())))));
}

// The time part is left out when the look would show it as midnight, not just when the
// milliseconds are zero. That is why the same kind of stamp gives different texts under the
// default and the millisecond look.
TEST(TextFormsTest, ReadsDateAndTimeWithoutAMidnightTime) {
  const FieldShape shape = Shape(K::kDateTime);
  const int64_t leap_day = Day(2024, 2, 29);
  EXPECT_EQ(FormsFor(kDefaults).ToText(shape, Stamp(leap_day, 0)), "2024-02-29");
  // Less than a second past midnight shows as midnight without zzz.
  EXPECT_EQ(FormsFor(kDefaults).ToText(shape, Stamp(leap_day, 999)), "2024-02-29");
  // 1000 ms is the first amount that changes the shown seconds, so the time part appears. With zzz
  // in the format, 1 ms is enough.
  EXPECT_EQ(FormsFor(kDefaults).ToText(shape, Stamp(leap_day, 1000)), "2024-02-29 00:00:01");
  EXPECT_EQ(FormsFor(kMilliseconds).ToText(shape, Stamp(leap_day, 0)), "29/2/2024");
  EXPECT_EQ(FormsFor(kMilliseconds).ToText(shape, Stamp(leap_day, 1)), "29/2/2024 0:00:00.001");
  // Milliseconds that are not shown are cut, not rounded. Rounding up would carry this stamp into
  // the year 10000, which has no valid date.
  EXPECT_EQ(FormsFor(kBrazil).ToText(shape, Stamp(3'652'059, 86'399'999)), "31/12/9999 23:59:59");
}

// Separators of several characters, with blanks and hyphens in them, must be matched as whole
// pieces. Single-letter parts are written unpadded, yet the year still gets four digits and zzz
// three.
TEST(TextFormsTest, PatternsWithLongerSeparatorsAndUnpaddedNumbers) {
  FormatSettings settings;
  settings.decimal_separator = ';';
  settings.short_date_format = "d. m. yyyy";
  settings.long_time_format = "h -- n -- s.zzz";
  const TextForms forms(settings);
  struct Form {
    FieldShape shape;
    Value value;
    const char* text;
  };
  // The times spell out their parts: 3'723'004 is 3'600'000 + 2 * 60'000 + 3 * 1'000 + 4, so 1
  // hour, 2 minutes, 3 seconds and 4 milliseconds. 36'000'010 is ten hours and 10 ms, which shows
  // as ".010".
  const Form forms_table[] = {
      {Shape(K::kDate), Day(2024, 3, 7), "7. 3. 2024"},
      {Shape(K::kDate), Day(1, 1, 1), "1. 1. 0001"},
      {Shape(K::kDate), Day(9999, 12, 31), "31. 12. 9999"},
      {Shape(K::kTime), int64_t{3'723'004}, "1 -- 2 -- 3.004"},
      {Shape(K::kTime), int64_t{86'399'999}, "23 -- 59 -- 59.999"},
      {Shape(K::kDateTime), Stamp(Day(2024, 3, 7), 36'000'010), "7. 3. 2024 10 -- 0 -- 0.010"},
      {Shape(K::kFloat), -2.5, "-2;5"},
      {Shape(K::kFixed, 0, 2), int64_t{1250}, "12;5"},
  };
  // Each row has to hold in both directions, so these texts are the exact form ToText gives and
  // not just one that FromText accepts.
  for (const Form& f : forms_table) {
    EXPECT_EQ(forms.ToText(f.shape, f.value), f.text);
    EXPECT_EQ(forms.FromText(f.shape, f.text), f.value) << f.text;
  }
}

// The stored integer is divided by ten to the decimals, rounded half away from zero to four places
// and stripped of trailing zeros. With six decimals, -1'234'550 is -1.234550, a tie, and becomes
// "-1.2346"; 1'234'549 is below the tie and becomes "1.2345".
TEST(TextFormsTest, ReadsFixedPointWithAtMostFourDecimals) {
  const TextForms& forms = FormsFor(kDefaults);
  struct Read {
    int decimals;
    // The unscaled integer as stored. A value that rounds to nothing loses its sign and digits: 49
    // with six decimals is 0.000049 and reads "0", while -50 is a tie and reads "-0.0001".
    int64_t value;
    const char* text;
  } reads[] = {
      {6, 1'234'565, "1.2346"},
      {6, 1'234'549, "1.2345"},
      {6, -1'234'550, "-1.2346"},
      {6, 49, "0"},
      {6, -50, "-0.0001"},
      {18, 1'500'000'000'000'000'000, "1.5"},
      {4, 10'000, "1"},
      {3, -1, "-0.001"},
      {0, -7, "-7"},
      {6, std::numeric_limits<int64_t>::max(), "9223372036854.7758"},
  };
  // Only the reading direction is checked, because rows with more than four decimals lose digits
  // and would not return the same integer.
  for (const Read& r : reads) {
    EXPECT_EQ(forms.ToText(Shape(K::kFixed, 0, r.decimals), r.value), r.text)
        << r.decimals << " " << r.value;
  }
}

// An ordinary null reads as empty text, but nested kinds give a fixed label chosen by the kind.
// The label does not depend on the value: the kArray row holds a string and still reads "(Array)".
TEST(TextFormsTest, ReadsNullAndNestedValues) {
  const TextForms& forms = FormsFor(kDefaults);
  for (FieldKind kind : {K::kInt16, K::kFloat, K::kFixed, K::kBoolean, K::kDate, K::kTime,
                         K::kDateTime, K::kString, K::kBytes, K::kMemo, K::kUnset}) {
    EXPECT_EQ(forms.ToText(Shape(kind), kNull), "") << static_cast<int>(kind);
  }
  EXPECT_EQ(forms.ToText(Shape(K::kNestedTable), kNull), "(DataSet)");
  EXPECT_EQ(forms.ToText(Shape(K::kNestedRecord), kNull), "(ADT)");
  EXPECT_EQ(forms.ToText(Shape(K::kArray), "x"s), "(Array)");

  // A null text or blob field arrives as empty content, not as null.
  for (FieldKind kind : {K::kString, K::kWideString, K::kMemo, K::kBlob}) {
    const FieldShape shape = Shape(kind);
    // FromText cannot tell a null from empty content for these kinds, since both read as "". A
    // caller that must keep the null has to handle it before going through text.
    EXPECT_EQ(forms.FromText(shape, forms.ToText(shape, kNull)), Value(""s));
  }
}

// All 256 byte values must map to distinct characters, or the way back would merge some of them.
// The width of 256 keeps the last bytes from being cut.
TEST(TextFormsTest, ReadsEveryByteOfABytesField) {
  const TextForms& forms = FormsFor(kDefaults);
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  const FieldShape shape = Shape(K::kBytes, 256);
  const std::string text = forms.ToText(shape, bytes);
  // Counts characters, not bytes. Bytes from 0x80 up become characters of two or three UTF-8
  // bytes, so text.size() is larger than 256.
  EXPECT_EQ(Utf8Length(text), 256u);
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_EQ(forms.FromText(shape, text), Value(bytes));
}

// The values sit just outside each range: days run from 1 to 3'652'059 and times from 0 to
// kMillisecondsPerDay - 1. The input here is a stored value, so the message names the field and
// quotes no text.
TEST(TextFormsTest, RefusesToReadDatesAndTimesOutsideTheirRange) {
  const TextForms& forms = FormsFor(kDefaults);
  const auto read_error = [&](FieldKind kind, const Value& value) -> std::string {
    try {
      forms.ToText(Shape(kind), value);
    } catch (const EDatabaseError& error) {
      return error.what();
    }
    // Returned when nothing was thrown, so that a missing refusal shows up as a mismatch with the
    // expected message.
    return "accepted";
  };
  EXPECT_EQ(read_error(K::kDate, int64_t{0}), "Field 'Vidas' holds no valid date");
  EXPECT_EQ(read_error(K::kDate, int64_t{3'652'060}), "Field 'Vidas' holds no valid date");
  EXPECT_EQ(read_error(K::kTime, int64_t{-1}), "Field 'Vidas' holds no valid time");
  EXPECT_EQ(read_error(K::kTime, kMillisecondsPerDay), "Field 'Vidas' holds no valid time");
  EXPECT_EQ(read_error(K::kDateTime, Stamp(0, 5)), "Field 'Vidas' holds no valid date and time");
  // A NaN is neither below nor above a bound, so a range check has to be written in a way that
  // does not let it pass, and before the value is converted to an integer.
  EXPECT_EQ(read_error(K::kDateTime, std::nan("")), "Field 'Vidas' holds no valid date and time");
}

// When the value's alternative does not fit the kind, ToText follows the alternative and does not
// throw. The settings still apply: 2.5 in an integer field reads "2,5" under kBrazil.
TEST(TextFormsTest, ReadsAValueHeldAsAnotherAlternativeAsWhatItIs) {
  const TextForms& forms = FormsFor(kBrazil);
  EXPECT_EQ(forms.ToText(Shape(K::kInt32), 2.5), "2,5");
  EXPECT_EQ(forms.ToText(Shape(K::kString), int64_t{-3}), "-3");
  EXPECT_EQ(forms.ToText(Shape(K::kDate), true), "True");
  EXPECT_EQ(forms.ToText(Shape(K::kBoolean), "x"s), "x");
}

// The constructor does the checking, so a TextForms that exists has usable patterns and a usable
// separator.
TEST(TextFormsTest, RefusesUnusableSettings) {
  FormatSettings settings;
  // A '-' as decimal separator could not be told from a minus sign.
  settings.decimal_separator = '-';
  EXPECT_THROW(TextForms{settings}, std::invalid_argument);
  // Starts again from valid defaults. Otherwise the bad separator would still cause the throw, and
  // the date format below would go untested. The same holds for the next reset.
  settings = FormatSettings();
  settings.short_date_format = "dd/mm";
  EXPECT_THROW(TextForms{settings}, std::invalid_argument);
  settings = FormatSettings();
  settings.long_time_format = "hh:nn";
  EXPECT_THROW(TextForms{settings}, std::invalid_argument);
}

// ShapeOf takes width and decimals from different places according to the kind and type word. A
// string takes its width from the WIDTH property, while the bytes field with type word 11 uses its
// size.
TEST(TextFormsTest, ShapeDecodesWidthAndDecimals) {
  // Builds a two-byte property value with the low byte first: 40 becomes 0x28, 0x00.
  const auto u16 = [](const char* name, uint16_t value) {
    return Property{name, 2, 0x0002,
                    std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}};
  };
  // Leaves the properties empty, so a test sees first what ShapeOf gives without them and can then
  // add one.
  const auto def = [](const char* name, FieldKind kind, uint16_t size, uint16_t type_word) {
    FieldDef field;
    field.name = name;
    field.kind = kind;
    field.size = size;
    field.type_word = type_word;
    return field;
  };
  FieldDef text = def("Nome", K::kString, 1, 0x49);
  // The field's own size is 1, so a width of 40 can come from nowhere but this property.
  text.properties = {u16("WIDTH", 40)};
  EXPECT_EQ(ShapeOf(text).width, 40u);
  EXPECT_EQ(ShapeOf(text).name, "Nome");
  EXPECT_EQ(ShapeOf(text).kind, K::kString);

  const FieldDef fixed_bytes = def("Chave", K::kBytes, 16, 11);
  EXPECT_EQ(ShapeOf(fixed_bytes).width, 16u);
  // Same kind as above but another type word: the size of 2 is not taken as a width. Without a
  // WIDTH property the result is 0, which means no limit.
  const FieldDef varying_bytes = def("Dados", K::kBytes, 2, 0x4B);
  EXPECT_EQ(ShapeOf(varying_bytes).width, 0u);

  FieldDef money = def("Preco", K::kFixed, 8, 5);
  EXPECT_EQ(ShapeOf(money).decimals, 0);
  money.properties = {u16("DECIMALS", 2)};
  EXPECT_EQ(ShapeOf(money).decimals, 2);
  // Decimals stop at 18, the largest power of ten that an int64_t can hold; 10^19 would overflow.
  money.properties = {u16("DECIMALS", 30)};
  EXPECT_EQ(ShapeOf(money).decimals, 18);
}

// --- Round trip: a value read as text and written back is the same value ---

struct RoundTripSet {
  FieldShape shape;
  // Must hold values that can survive their text under the shape. The one permitted change is the
  // loss of milliseconds, which Expected works out.
  std::vector<Value> values;

  // Typed lists keep GCC 12 from a false "maybe uninitialized" on lists of
  // variants.
  template <typename T>
  RoundTripSet& Add(std::initializer_list<T> items) {
    // T is named by the caller and selects the alternative of Value, so a 0 in Add<int64_t>
    // becomes an integer and in Add<double> a floating point number.
    for (const T& item : items) values.emplace_back(item);
    return *this;
  }
};

// The generator is local and starts from the same seed on each call, so the three looks in
// ValuesSurviveTheirText see the same values. All sets draw from it in turn, so adding a draw
// early on changes the random values of the sets after it.
std::vector<RoundTripSet> RoundTripSets() {
  std::mt19937_64 random(0x7A3B12u);
  // Both bounds are included, so a range can be given by its smallest and largest valid value.
  const auto uniform = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  std::vector<RoundTripSet> sets;
  // The returned reference points into the vector and may dangle after the next set is added.
  // Finish filling one set before starting another, as the code below does.
  const auto add_set = [&](FieldShape shape) -> RoundTripSet& {
    sets.push_back(RoundTripSet{std::move(shape), {}});
    return sets.back();
  };
  // Kinds whose empty text is null start with a null.
  const auto add_nullable_set = [&](FieldShape shape) -> RoundTripSet& {
    RoundTripSet& set = add_set(std::move(shape));
    // A default Value is null. Strings, memos and blobs must not go through this helper, because
    // their null comes back as empty text.
    set.values.emplace_back();
    return set;
  };

  // Tests zero, both ends and their inner neighbours, then 200 random values. The ends matter
  // most, since a sign or overflow slip shows there first.
  const auto whole = [&](FieldKind kind, int64_t low, int64_t high) {
    RoundTripSet& set = add_nullable_set(Shape(kind));
    set.Add<int64_t>({0, low, high, low + 1, high - 1});
    // Unsigned kinds refuse -1, so it is added just for ranges that reach below zero.
    if (low < 0) set.Add<int64_t>({-1});
    for (int i = 0; i < 200; ++i) set.Add<int64_t>({uniform(low, high)});
  };
  whole(K::kInt16, INT16_MIN, INT16_MAX);
  whole(K::kUInt16, 0, UINT16_MAX);
  whole(K::kInt32, INT32_MIN, INT32_MAX);
  whole(K::kUInt32, 0, UINT32_MAX);
  whole(K::kInt64, INT64_MIN, INT64_MAX);

  // Floats that are the nearest double to a number of at most 15 significant
  // digits come back exactly.
  for (FieldKind kind : {K::kFloat, K::kMoney}) {
    RoundTripSet& set = add_nullable_set(Shape(kind));
    set.Add<double>({0.0, -0.0, 0.1, -45.0, 1e20, 1e-300, 123456789012345.0, 0.333333333333333,
                     std::numeric_limits<double>::denorm_min(), 1.79769313486231e308});
    for (int i = 0; i < 300; ++i) {
      // Gives at most 15 digits and an exponent that keeps the number within the normal range: the
      // largest is below 1e305 and the smallest nonzero one is 1e-300. Subnormal numbers have less
      // precision and could not keep 15 digits.
      const std::string decimal =
          std::to_string(uniform(-999'999'999'999'999, 999'999'999'999'999)) + "e" +
          std::to_string(uniform(-300, 290));
      double value = 0;
      std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
      set.Add<double>({value});
    }
  }

  // Stops at four decimals because ToText writes no more than that. Longer fractions come back
  // rounded and have their own test, FixedPointBeyondFourDecimalsComesBackRounded.
  for (int decimals : {0, 2, 4}) {
    RoundTripSet& set = add_nullable_set(Shape(K::kFixed, 0, decimals));
    set.Add<int64_t>({0, -1, INT64_MIN, INT64_MAX});
    for (int i = 0; i < 200; ++i) set.Add<int64_t>({uniform(INT64_MIN, INT64_MAX)});
    // Draws over the whole int64_t range almost never give small amounts, so these add numbers
    // whose fraction needs leading zeros, such as 5 with four decimals, "0.0005".
    for (int i = 0; i < 200; ++i) set.Add<int64_t>({uniform(-100'000, 100'000)});
  }

  add_nullable_set(Shape(K::kBoolean)).Add<bool>({true, false});

  RoundTripSet& dates = add_nullable_set(Shape(K::kDate));
  // Covers both ends of the range and the leap rules: 1600 and 2000 are leap years although they
  // divide by 100, while 1900 is not, so its 1 March directly follows 28 February.
  dates.Add<int64_t>({1, 3'652'059, Day(4, 2, 29), Day(1600, 2, 29), Day(2000, 2, 29),
                      Day(2024, 2, 29), Day(1900, 3, 1), Day(1899, 12, 30)});
  for (int i = 0; i < 500; ++i) dates.Add<int64_t>({uniform(1, 3'652'059)});

  RoundTripSet& times = add_nullable_set(Shape(K::kTime));
  times.Add<int64_t>({0, 1, 999, 86'399'999, 43'200'000});
  for (int i = 0; i < 300; ++i) times.Add<int64_t>({uniform(0, kMillisecondsPerDay - 1)});

  RoundTripSet& stamps = add_nullable_set(Shape(K::kDateTime));
  stamps.Add<double>({Stamp(1, 0), Stamp(1, 86'399'999), Stamp(3'652'059, 86'399'999),
                      Stamp(Day(2024, 2, 29), 0), Stamp(Day(2024, 2, 29), 1)});
  for (int i = 0; i < 500; ++i) {
    // Day and time are drawn apart, so each stamp is a whole number of milliseconds inside the
    // valid years.
    stamps.Add<double>({Stamp(uniform(1, 3'652'059), uniform(0, kMillisecondsPerDay - 1))});
  }

  for (FieldKind kind : {K::kString, K::kWideString}) {
    add_set(Shape(kind))
        .Add<std::string>({"", "Vidas extras", "ação é ótima", "日本語 𝄞", "a\tb\r\n"});
    // Texts at or under the width must pass uncut. "ação 日本" is 7 characters but 13 bytes, so a
    // limit counted in bytes would damage it.
    add_set(Shape(kind, 12)).Add<std::string>({"exatamente12", "ação 日本", "1234567890ab"});
  }

  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  std::string noise;
  for (int i = 0; i < 64; ++i) noise.push_back(static_cast<char>(uniform(0, 255)));
  // There is no empty string here, because empty text is null for a bytes field. The list includes
  // a lone NUL, which is content for this kind, and the five bytes to which Windows-1252 assigns
  // no character.
  add_nullable_set(Shape(K::kBytes))
      .Add<std::string>({every_byte, "\0"s, "\x81\x8D\x8F\x90\x9D"s, noise});

  for (FieldKind kind : {K::kBlob, K::kGraphic, K::kMemo, K::kWideMemo}) {
    // These kinds carry bytes unchanged, so NULs and sequences that are not valid UTF-8 are
    // included for memos as well.
    add_set(Shape(kind)).Add<std::string>({"", noise, every_byte, "linha\r\nação\0fim"s});
  }
  return sets;
}

// What a value becomes on the way through text: milliseconds go when the
// time format does not show them; everything else survives.
Value Expected(const FieldShape& shape, const Value& value, Look look) {
  // The null check has to come before the std::get calls below, which throw when the value holds
  // no number.
  if (look == kMilliseconds || IsNull(value)) return value;
  if (shape.kind == K::kTime) {
    const int64_t ms = std::get<int64_t>(value);
    // Cuts to whole seconds: 3'723'004 becomes 3'723'000.
    return ms - ms % 1000;
  }
  if (shape.kind == K::kDateTime) {
    const auto stamp = static_cast<int64_t>(std::get<double>(value));
    // A day is a whole number of seconds, so the remainder by 1000 touches just the milliseconds
    // and leaves the date alone.
    return static_cast<double>(stamp - stamp % 1000);
  }
  return value;
}

TEST(TextFormsTest, ValuesSurviveTheirText) {
  for (Look look : {kDefaults, kBrazil, kMilliseconds}) {
    const TextForms& forms = FormsFor(look);
    for (const RoundTripSet& set : RoundTripSets()) {
      for (const Value& value : set.values) {
        const std::string text = forms.ToText(set.shape, value);
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(set.shape.kind) << " look "
                                        << look << " text '" << text << "'");
        const Value back = forms.FromText(set.shape, text);
        // Zero and negative zero compare equal here. A lost sign is caught by the text comparison
        // on the next line, where "-0" differs from "0".
        EXPECT_EQ(back, Expected(set.shape, value, look));
        // Writing the value that came back must give the same text again, even when milliseconds
        // were lost on the first pass.
        EXPECT_EQ(forms.ToText(set.shape, back), text);
      }
    }
  }
}

// Arbitrary doubles may have 17 significant digits, so the value itself need not return. What must
// hold is that the text is stable and the error stays within the rounding to 15 digits.
TEST(TextFormsTest, FloatsComeBackRoundedTo15Digits) {
  std::mt19937_64 random(0x51CEu);
  const FieldShape shape = Shape(K::kFloat);
  for (Look look : {kDefaults, kBrazil}) {
    const TextForms& forms = FormsFor(look);
    for (int i = 0; i < 2000; ++i) {
      double value;
      do {
        // Random bits spread over the whole exponent range, not just over ordinary sizes. The loop
        // draws again for infinities and NaNs, for which the error bound below means nothing.
        const uint64_t bits = random();
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&value, &bits, sizeof value);
      } while (!std::isfinite(value));
      const std::string text = forms.ToText(shape, value);
      const double back = std::get<double>(forms.FromText(shape, text));
      EXPECT_EQ(forms.ToText(shape, back), text);
      // Rounding to 15 digits moves a number by at most 5 parts in 10^15, so 1e-14 leaves room.
      // Subnormal numbers are left out because their spacing is coarse compared with their size.
      if (value != 0 && std::isnormal(value)) {
        EXPECT_LE(std::abs(back - value), std::abs(value) * 1e-14) << text;
      }
    }
  }
}

// --- Floats against the C library ---

// What printf("%.15g") writes, with `separator` for the point.
std::string PrintfGeneral15(double value, char separator) {
  // Sign, 15 digits, point and exponent take well under 64 characters. snprintf writes the point
  // of the process's C locale, and the replacement below looks for '.', so this relies on the
  // process staying in a locale that uses it.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text = buffer;
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

// from_chars ignores the locale and takes no leading '+' or blanks. Its error code is dropped and
// a refused text gives 0, so callers must pass plain, parsable numbers.
double ParsedDouble(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Collects doubles where formatting is likely to go wrong, then adds random ones. The result
// contains NaNs and infinities, which the caller has to treat separately.
std::vector<double> DoublesToShow() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The three values ending in .5 lie exactly halfway between two 15-digit numbers, so they show
  // how ties are broken. 999999999999999.5 also carries into a sixteenth digit and so reaches the
  // exponent form.
  std::vector<double> values = {
      0.0,
      -0.0,
      0.1,
      -0.1,
      1.0 / 3,
      0.30000000000000004,
      100000000000000.5,
      100000000000001.5,
      999999999999999.5,
      kInfinity,
      -kInfinity,
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),  // the largest subnormal
      std::numeric_limits<double>::max(),
  };
  // Powers of ten, and where 15 nines round up to them, each with the
  // doubles around it: where the form changes (1e-5 gets an exponent,
  // 1e-4 has none, 1e15 has one) and where the digits carry over.
  for (int exponent = -8; exponent <= 17; ++exponent) {
    const std::string e = "e" + std::to_string(exponent);
    for (const char* mantissa : {"1", "9.999999999999995", "9.9999999999999949", "5"}) {
      double value = ParsedDouble(mantissa + e);
      // Steps three doubles down, so the seven values taken below are three under the parsed
      // number, the number itself and three above it.
      for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
      for (int step = 0; step < 7; ++step) {
        values.push_back(value);
        values.push_back(-value);
        value = std::nextafter(value, kInfinity);
      }
    }
  }
  std::mt19937_64 random(0x15D16u);
  for (int i = 0; i < 3000; ++i) values.push_back(std::bit_cast<double>(random()));
  // Magnitudes from about 1e-8 to 1e17, where most stored numbers are;
  // half of them with few significant bits, as money and measures have.
  for (int i = 0; i < 3000; ++i) {
    // 1023 is the exponent bias of a double, so the powers of two run from 2^-27 to 2^56.
    const uint64_t exponent = 1023 - 27 + random() % 84;
    // The mask keeps the sign and the 52 fraction bits and clears the exponent field, into which
    // the chosen exponent is then placed.
    uint64_t bits = (random() & 0x800F'FFFF'FFFF'FFFFu) | (exponent << 52);
    // Clears between 0 and 51 low fraction bits in every second value. Such numbers often have
    // short decimal forms, which tests the dropping of trailing zeros.
    if (i % 2 == 0) bits &= ~((uint64_t{1} << (random() % 52)) - 1);
    values.push_back(std::bit_cast<double>(bits));
  }
  for (int i = 0; i < 1000; ++i) {
    // Amounts with two decimals, from 0.00 to 999999.99.
    values.push_back(static_cast<double>(random() % 100'000'000) / 100.0);
    // Bits below 2^52 leave the exponent field at zero, which makes the number subnormal or, for
    // 0, zero.
    values.push_back(std::bit_cast<double>(random() % (uint64_t{1} << 52)));  // subnormal
  }
  return values;
}

TEST(TextFormsTest, FloatsReadAsPrintfWritesThem) {
  // Beyond the largest 15-digit text that reads back the forms write that
  // text (ReadsFloatsInGeneralFormat); printf is asked for it there.
  constexpr double kLargestShort = 1.79769313486231e308;
  // Printf acts as the reference here, so no expected text is written by hand; just NaNs and the
  // largest doubles need a rule of their own.
  const FieldShape shape = Shape(K::kFloat);
  const std::vector<double> values = DoublesToShow();
  for (Look look : {kDefaults, kBrazil}) {
    const TextForms& forms = FormsFor(look);
    const char separator = SettingsFor(look).decimal_separator;
    for (const double value : values) {
      if (std::isnan(value)) {
        // The C libraries differ on a NaN's sign (the Windows one drops
        // it); the forms keep it, the same on every system.
        EXPECT_EQ(forms.ToText(shape, value), std::signbit(value) ? "-nan" : "nan");
        continue;
      }
      // Infinity is excluded so that it still reads as "inf", and copysign keeps negative values
      // negative.
      const double shown = std::isfinite(value) && std::abs(value) > kLargestShort
                               ? std::copysign(kLargestShort, value)
                               : value;
      EXPECT_EQ(forms.ToText(shape, value), PrintfGeneral15(shown, separator))
          << std::hexfloat << value;
    }
  }
}

// Texts written with '.' and the double they stand for: the nearest one,
// which the C++ library's from_chars gives.
TEST(TextFormsTest, FloatTextsReadAsTheNearestDouble) {
  // The first entries vary the spelling: a missing digit before or after the point, a sign,
  // blanks, or a zero-padded exponent. 9007199254740993 is 2^53 + 1, halfway between two doubles,
  // and must go to the even one, 9007199254740992.
  std::vector<std::string> texts = {
      "0.1", "-0", "-0.0", "+.5", "5.", "-.5", "1.e5", "0.000001", "4.35e-5", "-2.5e-07",
      "123456789012345", "0.123456789012345678", "0.30000000000000004", " 7.25 ", "1E+020",
      // Where a shortcut through one multiplication or division would round
      // differently: beyond 2^53, beyond 10^22, 19 and 20 digits, and
      // leading zeros.
      "9007199254740992", "9007199254740993", "9007199254740993e-22", "1e22", "1e23", "1e-22",
      "1e-23", "1234567890123456789", "12345678901234567890", "0000000000000000000000001.5",
      "1.79769313486231e+308", "4.94065645841247e-324", "2.2250738585072014e-308", "-inf", "inf",
      "infinity"};
  std::mt19937_64 random(0xF20Cu);
  for (int i = 0; i < 2000; ++i) {
    // The number is below 10^19, so it has at most 19 digits.
    std::string digits = std::to_string(random() % 10'000'000'000'000'000'000u);
    // Keeps at least one digit, so that placing the point cannot leave a text without digits.
    digits.resize(1 + random() % digits.size());
    std::string text = random() % 3 == 0 ? "-" : "";
    // For n digits the position runs from 0 to n + 1: 0 gives ".12", n gives "12." and n + 1 means
    // no point at all.
    const size_t point = random() % (digits.size() + 2);
    text += point <= digits.size() ? digits.substr(0, point) + "." + digits.substr(point) : digits;
    // The remainder is unsigned, so it is cast to int before 30 is subtracted; otherwise small
    // values would wrap around. The exponent runs from -30 to 30.
    if (random() % 2 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    texts.push_back(text);
  }
  const FieldShape shape = Shape(K::kFloat);
  for (Look look : {kDefaults, kBrazil}) {
    const TextForms& forms = FormsFor(look);
    const char separator = SettingsFor(look).decimal_separator;
    for (const std::string& text : texts) {
      // FromText gets the text with the look's own separator and with its blanks and '+', while
      // the reference gets the cleaned copy.
      std::string written = text;
      std::replace(written.begin(), written.end(), '.', separator);
      std::string plain = text;  // as from_chars takes it: no blanks, no '+'
      plain.erase(0, plain.find_first_not_of(" +"));
      plain.erase(plain.find_last_not_of(' ') + 1);
      const double nearest = ParsedDouble(plain);
      const Value value = forms.FromText(shape, written);
      // Stops the test if the text was read as something else, since std::get below would throw.
      ASSERT_TRUE(std::holds_alternative<double>(value)) << written;
      const double read = std::get<double>(value);
      // Comparing bits demands the exact nearest double and also tells -0 from 0, which a
      // comparison of values would not.
      EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(nearest))
          << written << " read as " << read << ", nearest " << nearest;
    }
  }
}

// Shows the loss that RoundTripSets avoids. With six decimals the text keeps four, so the last two
// digits of the stored integer come back as zeros: 1'234'565 reads "1.2346" and returns as
// 1'234'600.
TEST(TextFormsTest, FixedPointBeyondFourDecimalsComesBackRounded) {
  const TextForms& forms = FormsFor(kDefaults);
  const FieldShape shape = Shape(K::kFixed, 0, 6);
  struct Trip {
    int64_t value;
    // A multiple of 100, rounded half away from zero: -50 becomes -100, while 49 becomes 0.
    // Rounding the largest int64_t goes down, from ...807 to ...800, so it does not overflow.
    int64_t back;
  } trips[] = {{1'234'565, 1'234'600},
               {-1'234'549, -1'234'500},
               {49, 0},
               {-50, -100},
               {std::numeric_limits<int64_t>::max(), 9'223'372'036'854'775'800}};
  for (const Trip& t : trips) {
    EXPECT_EQ(forms.FromText(shape, forms.ToText(shape, t.value)), Value(t.back)) << t.value;
  }
}

}  // namespace
}  // namespace tambrel::dataset
