/*
 * Checks the text that AppendValueText gives a packet value, which depends on the kind of its
 * field, and the values it must refuse. Most tests are tables run through one of two helpers: Text
 * for values that must convert, Failure for values that must leave the output as it was. The float
 * round trip goes below them to AppendShortestDouble and AppendShownDouble, and the null test
 * calls AppendValueText itself because it needs a buffer that already holds something. The tests
 * share only the day constants, so they can run in any order.
 */
#include "review/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Digits.h"
#include "support/StatusAssertions.h"
#include "support/TestPackets.h"

namespace tambrel::review {
namespace {

using packet::FieldKind;
using packet::Value;
using ::tambrel::testing::Field;
using ::tambrel::testing::WithDecimals;

// Day numbers (day 1 = 0001-01-01) of a few dates.
constexpr int64_t kDay00010101 = 1;
constexpr int64_t kDay18991230 = 693594;
constexpr int64_t kDay20000101 = 730120;
// January's 31 days and 28 more after 730120 give 730179. The year 2000 divides by 400, so it has
// this day although it ends a century.
constexpr int64_t kDay20000229 = 730179;
// The last day accepted; DatesAndTimesOutsideTheirRangeFail uses the day after it.
constexpr int64_t kDay99991231 = 3652059;
// A double, so that a day number times this is one too, as kDateTime requires. Even the last day
// comes to about 3.2e14, well under 2^53, so whole milliseconds stay exact.
constexpr double kMsPerDay = 86'400'000.0;

// Uses EXPECT_OK because a fatal gtest assertion cannot stand in a function that returns a value.
// After a failure the caller still compares whatever text was appended.
std::string Text(const packet::FieldDef& field, const Value& value) {
  std::string out;
  const Status status = AppendValueText(field, value, &out);
  EXPECT_OK(status) << field.name;
  return out;
}

// Starts from a filled buffer, so both an appended piece and a cleared buffer are noticed. It does
// not check that the call failed; the caller must test the returned status.
Status Failure(const packet::FieldDef& field, const Value& value) {
  std::string out = "untouched";
  Status status = AppendValueText(field, value, &out);
  EXPECT_EQ(out, "untouched") << "a failed value must append nothing";
  return status;
}

// The table sits at the limits of the kinds. The int64_t minimum matters most, as its magnitude,
// 9223372036854775808, has no positive int64_t and cannot be had by negating.
TEST(ValueTextTest, IntegersAreDecimal) {
  struct Case {
    FieldKind kind;
    int64_t value;
    std::string text;
  } cases[] = {
      {FieldKind::kInt32, 0, "0"},
      {FieldKind::kInt32, -1, "-1"},
      {FieldKind::kInt16, -32768, "-32768"},
      {FieldKind::kUInt16, 65535, "65535"},
      {FieldKind::kUInt32, 4294967295, "4294967295"},
      {FieldKind::kInt64, std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {FieldKind::kInt64, std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Field("n", c.kind), c.value), c.text);
}

// The cases pin where the notation changes: -1e20 and 1e-6 are written out, 1e21 and 1e-7 take an
// exponent. Shortest does not mean short, as 0.1 + 0.2 needs 17 digits to read back.
TEST(ValueTextTest, FloatsAndMoneyUseTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {646.0, "646"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      // Whole numbers and small fractions in plain notation, as the dump's
      // help promises numbers with '.'.
      {3.3e7, "33000000"},
      {-1e20, "-100000000000000000000"},
      {1e-6, "0.000001"},
      {123456789012.5, "123456789012.5"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Field("r", FieldKind::kFloat), c.value), c.text);
    // Money is held as a double and gets the same text as a float, with no fixed number of
    // decimals.
    EXPECT_EQ(Text(Field("m", FieldKind::kMoney), c.value), c.text);
  }
}

// Whatever the value, the text reads back to the very same bits.
TEST(ValueTextTest, FloatTextRoundTripsExactly) {
  // A fixed seed, so that every run tries the same values and a failure can be repeated.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    // The product is meant to wrap modulo 2^64, which unsigned arithmetic defines.
    state = state * 6364136223846793005u + 1442695040888963407u;
    double value;
    // Taking the bits as they are spreads the values over all exponents, which random numbers from
    // a plain range would not.
    std::memcpy(&value, &state, sizeof value);
    // Infinities and NaNs are left to NaNsWithAPayloadShowTheirBits, since the text of a NaN with
    // a payload is not one a number parser reads whole.
    if (!std::isfinite(value)) continue;
    // Both the shortest text and the dump's, plain wherever it is short.
    for (const bool shown : {false, true}) {
      std::string text;
      if (shown) {
        AppendShownDouble(value, &text);
      } else {
        AppendShortestDouble(value, &text);
      }
      // A decimal comma from some locale would end the number early for from_chars, which accepts
      // only '.'.
      ASSERT_EQ(text.find(','), std::string::npos) << text;
      double back = 0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_EQ(result.ec, std::errc()) << text;
      // The whole text must be consumed; otherwise a number followed by stray characters would
      // pass.
      ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
      // Compares bytes because == holds between 0.0 and -0.0 and would miss a lost sign.
      ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
  }
}

// Digits are padded when there are fewer than the decimals ask for: 5 with 2 decimals is 0.05. The
// sign must be kept apart from the whole part, since -5 gives -0.05 and a whole part of 0 has no
// sign.
TEST(ValueTextTest, FixedPointHasExactlyItsDecimals) {
  struct Case {
    int64_t scaled;
    int decimals;
    std::string text;
  } cases[] = {
      {64600, 2, "646.00"},
      {0, 2, "0.00"},
      {5, 2, "0.05"},
      {-5, 2, "-0.05"},
      {-100, 2, "-1.00"},
      {123, 3, "0.123"},
      {1234, 0, "1234"},
      {-7, 0, "-7"},
      {1, 20, "0.00000000000000000001"},
      {std::numeric_limits<int64_t>::min(), 4, "-922337203685477.5808"},
      {std::numeric_limits<int64_t>::max(), 19, "0.9223372036854775807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(WithDecimals(Field("f", FieldKind::kFixed), c.decimals), c.scaled), c.text)
        << c.scaled << " with " << c.decimals << " decimals";
  }
  // No DECIMALS: a whole number.
  EXPECT_EQ(Text(Field("f", FieldKind::kFixed), int64_t{-42}), "-42");
}

TEST(ValueTextTest, BooleansAreUpperCaseWords) {
  EXPECT_EQ(Text(Field("b", FieldKind::kBoolean), true), "TRUE");
  EXPECT_EQ(Text(Field("b", FieldKind::kBoolean), false), "FALSE");
}

// Each kind has its own unit: a date is a day number, a time is milliseconds since midnight, and a
// date-time is a double of milliseconds with the days counted in. As the first day is 1,
// 0001-01-01T00:00 is 86400000, not 0.
TEST(ValueTextTest, DatesTimesAndDateTimes) {
  struct Case {
    FieldKind kind;
    Value value;
    std::string text;
  } cases[] = {
      {FieldKind::kDate, kDay00010101, "0001-01-01"},
      {FieldKind::kDate, kDay18991230, "1899-12-30"},
      {FieldKind::kDate, kDay20000229, "2000-02-29"},
      {FieldKind::kDate, kDay99991231, "9999-12-31"},
      {FieldKind::kTime, int64_t{0}, "00:00:00.000"},
      {FieldKind::kTime, int64_t{45'296'789}, "12:34:56.789"},
      {FieldKind::kTime, int64_t{86'399'999}, "23:59:59.999"},
      {FieldKind::kDateTime, kDay20000101 * kMsPerDay + 45'296'789, "2000-01-01T12:34:56.789"},
      {FieldKind::kDateTime, kDay00010101 * kMsPerDay, "0001-01-01T00:00:00.000"},
      {FieldKind::kDateTime, kDay99991231 * kMsPerDay + 86'399'999, "9999-12-31T23:59:59.999"},
      // A fraction of a millisecond rounds to the nearest one, across midnight too.
      {FieldKind::kDateTime, kDay20000101 * kMsPerDay + 1000.25, "2000-01-01T00:00:01.000"},
      {FieldKind::kDateTime, kDay20000101 * kMsPerDay + 86'399'999.75, "2000-01-02T00:00:00.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Field("d", c.kind), c.value), c.text);
}

// Both ends are tried just past the limit: day 0 and day 3652060, -1 and 86400000 milliseconds.
// NaN, infinity and 1e300 fit no int64_t, and converting them would be undefined, so the range has
// to be judged on the double.
TEST(ValueTextTest, DatesAndTimesOutsideTheirRangeFail) {
  struct Case {
    FieldKind kind;
    Value value;
  } cases[] = {
      {FieldKind::kDate, int64_t{0}},
      {FieldKind::kDate, int64_t{-1}},
      {FieldKind::kDate, kDay99991231 + 1},
      {FieldKind::kTime, int64_t{-1}},
      {FieldKind::kTime, int64_t{86'400'000}},
      {FieldKind::kDateTime, 0.0},
      {FieldKind::kDateTime, -1.0},
      {FieldKind::kDateTime, (kDay99991231 + 1) * kMsPerDay},
      {FieldKind::kDateTime, std::numeric_limits<double>::quiet_NaN()},
      {FieldKind::kDateTime, std::numeric_limits<double>::infinity()},
      {FieldKind::kDateTime, 1e300},
  };
  for (const Case& c : cases) {
    const Status status = Failure(Field("When", c.kind), c.value);
    EXPECT_FALSE(status.ok());
    // The message must name the field, as the value alone would not tell a reader where to look.
    EXPECT_NE(status.message().find("When"), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("out of range"), std::string::npos) << status.message();
  }
}

TEST(ValueTextTest, BytesBlobsAndGraphicsAreLowerCaseHex) {
  // The length is given because the first byte is a NUL. The z ends the \xab escape and is a byte
  // of its own, 7a in the result.
  const std::string bytes("\x00\xff\x10\xabz", 5);
  for (FieldKind kind : {FieldKind::kBytes, FieldKind::kBlob, FieldKind::kGraphic}) {
    EXPECT_EQ(Text(Field("x", kind), bytes), "00ff10ab7a");
    EXPECT_EQ(Text(Field("x", kind), std::string()), "");
  }
}

TEST(ValueTextTest, TextOfEveryKindIsWrittenAsItIs) {
  // Commas, quotes and line ends come through bare, so quoting for CSV is not done at this level.
  const std::string text = "Ação, \"日本\"\r\nline 2";
  for (FieldKind kind :
       {FieldKind::kString, FieldKind::kWideString, FieldKind::kMemo, FieldKind::kWideMemo}) {
    EXPECT_EQ(Text(Field("t", kind), text), text);
  }
}

TEST(ValueTextTest, NullIsEmptyForEveryKindWithValues) {
  for (FieldKind kind :
       {FieldKind::kInt16, FieldKind::kInt32, FieldKind::kInt64, FieldKind::kUInt16,
        FieldKind::kUInt32, FieldKind::kBoolean, FieldKind::kFloat, FieldKind::kMoney,
        FieldKind::kFixed, FieldKind::kDate, FieldKind::kTime, FieldKind::kDateTime,
        FieldKind::kString, FieldKind::kWideString, FieldKind::kBytes, FieldKind::kBlob,
        FieldKind::kMemo, FieldKind::kGraphic, FieldKind::kWideMemo}) {
    // The x already there must survive: a null appends nothing and must not clear the buffer
    // either.
    std::string out = "x";
    EXPECT_OK(AppendValueText(Field("n", kind), Value(), &out));
    EXPECT_EQ(out, "x");
  }
}

// The kind has to be checked before the null. If a null returned early with empty text, a nested
// field would pass unnoticed whenever it had no value.
TEST(ValueTextTest, NestedFieldsFailEvenWhenNull) {
  for (FieldKind kind : {FieldKind::kNestedRecord, FieldKind::kArray, FieldKind::kNestedTable}) {
    const Status status = Failure(Field("Parts", kind), Value());
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("Parts is a nested field"), std::string::npos)
        << status.message();
  }
}

// The alternative held must match the kind exactly, with no conversion even where the number would
// be the same: 1.0 is refused for an integer and an int64_t 1 for a float or a boolean.
TEST(ValueTextTest, ValueOfTheWrongAlternativeFails) {
  struct Case {
    FieldKind kind;
    Value value;
  } cases[] = {
      {FieldKind::kInt32, std::string("1")},
      {FieldKind::kInt32, 1.0},
      {FieldKind::kBoolean, int64_t{1}},
      {FieldKind::kFloat, int64_t{1}},
      {FieldKind::kDate, 1.0},
      {FieldKind::kDateTime, int64_t{1}},
      {FieldKind::kString, int64_t{1}},
      {FieldKind::kBlob, true},
      {FieldKind::kUnset, int64_t{1}},
  };
  for (const Case& c : cases) {
    const Status status = Failure(Field("Odd", c.kind), c.value);
    EXPECT_FALSE(status.ok()) << static_cast<int>(c.kind);
    EXPECT_NE(status.message().find("Odd"), std::string::npos) << status.message();
  }
}

// FixedPointHasExactlyItsDecimals accepts 20 decimals, so the limit is not the 19 digits of an
// int64_t.
TEST(ValueTextTest, DecimalsOutOfRangeFail) {
  for (int64_t decimals : {int64_t{-1}, int64_t{256}, int64_t{65535}}) {
    const Status status =
        Failure(WithDecimals(Field("Price", FieldKind::kFixed), decimals), int64_t{1});
    EXPECT_FALSE(status.ok()) << decimals;
  }
}


// A NaN other than the two plain ones ("nan", "-nan", what a text reads back
// as) shows its bits, so that two NaNs never show alike unless they are.
TEST(ValueTextTest, NaNsWithAPayloadShowTheirBits) {
  struct Case {
    uint64_t bits;
    std::string text;
  } cases[] = {
      {0x7FF8'0000'0000'0000, "nan"},
      {0xFFF8'0000'0000'0000, "-nan"},
      {0x7FF0'0000'0000'0001, "nan (bits 7ff0000000000001)"},
      {0xFFF8'0000'0000'0123, "-nan (bits fff8000000000123)"},
      {0x7FFF'FFFF'FFFF'FFFF, "nan (bits 7fffffffffffffff)"},
      {0x7FF0'0000'0000'0000, "inf"},
  };
  for (const Case& c : cases) {
    double value;
    // Copied as bits because arithmetic or a literal could not be relied on to give a chosen
    // payload. The last row differs from a NaN only in having no bits below the exponent, which
    // makes it infinity.
    std::memcpy(&value, &c.bits, sizeof value);
    EXPECT_EQ(Text(Field("r", FieldKind::kFloat), value), c.text);
    EXPECT_EQ(Text(Field("m", FieldKind::kMoney), value), c.text);
  }
}

// Wide text keeps unpaired surrogates, which UTF-8 has no form for: they
// show escaped, as does any other ill-formed byte, and what is shown is
// always valid UTF-8.
TEST(ValueTextTest, TextThatIsNotValidUtf8ShowsEscaped) {
  struct Case {
    // A literal is split after \x80 where a b follows, since b is a hex digit and would be taken
    // into the escape.
    std::string text;
    std::string shown;
  } cases[] = {
      {"\xED\xA0\x80", "\\uD800"},
      {"a\xED\xB0\x80" "b", "a\\uDC00b"},
      {"\u00E7\xED\xBF\xBF", "\u00E7\\uDFFF"},
      {"\xED\xAF\xBF\xED\xB0\x80", "\\uDBFF\\uDC00"},
      {"x\xFFy\xC3", "x\\xFFy\\xC3"},
      {"\U0001F600 ok", "\U0001F600 ok"},
  };
  for (const Case& c : cases) {
    // A plain string field is included because the escaping goes by the bytes, not by the kind.
    // Two surrogates stored one after the other stay two escapes and are not joined into one
    // character.
    for (FieldKind kind : {FieldKind::kWideString, FieldKind::kWideMemo, FieldKind::kString}) {
      EXPECT_EQ(Text(Field("t", kind), c.text), c.shown);
    }
  }
}

}  // namespace
}  // namespace tambrel::review
