// The comparison's account of a clean against the text forms themselves:
// values copied the way a clean copies them (TextForms::ToText from the old
// field, then FromText into the new one) must differ only by causes the
// comparison names, never by an unexplained change. So a text form that
// loses more, or less, than the comparison expects cannot go unnoticed.

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "packet/Packet.h"
#include "review/PacketComparison.h"
#include "support/PacketFixtures.h"
#include "support/TestPackets.h"

namespace tambrel::review {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using packet::Value;
using ::tambrel::testing::Field;
using ::tambrel::testing::MakePacket;
using ::tambrel::testing::Stamp;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithWidth;
using C = ChangeCause;

// Old values of one field, copied into another field as a clean copies them.
struct LossCase {
  // Passed to SCOPED_TRACE, so it is what names the case when a check inside the loop fails.
  const char* what;
  // Gives the shape ToText writes the values under, and defines the one field of the old packet.
  FieldDef old_field;
  // Gives the shape FromText reads under, so a width or decimals that differ from the old field's
  // take effect on the way in. It defines the new packet too.
  FieldDef new_field;
  // Each value becomes a record of its own; Value() is a null.
  std::vector<Value> values;
  std::vector<ChangeCause> causes;  // the causes met, in ChangeCause order
};

// The constant sets every exponent bit and none below, so the payload must be non-zero and stay
// under 2^52: 0 would give infinity, while 1 gives 0x7ff0000000000001, a NaN whose bits differ
// from those of quiet_NaN().
double NanWithPayload(uint64_t payload) {
  return std::bit_cast<double>(uint64_t{0x7ff0000000000000} | payload);
}

std::vector<LossCase> Cases() {
  // At 15 digits 1.7976931348623157e308 becomes 1.79769313486232e308, which is above the largest
  // double, so this value and its negative try the edge where the rounded text no longer fits.
  constexpr double kMax = std::numeric_limits<double>::max();
  const FieldDef text = Field("Nome", FieldKind::kString);
  // Fixed-point values are integers scaled by the field's decimals. With 6 of them 1234567 stands
  // for 1.234567, which four decimals turn into 1.2346, while 1230000 is 1.23 and loses nothing.
  const FieldDef fixed6 = WithDecimals(Field("Preco", FieldKind::kFixed), 6);
  // Date-times count milliseconds, so adding to this midnight sets the time of day: 45296789 more
  // is 12:34:56.789, of which the text form drops the 789.
  const double midsummer = Stamp({2001, 6, 21}, 0);
  // Strings that hold a NUL are built with an explicit length, since std::string would otherwise
  // stop at the first one.
  return {
      {"text cut at its NUL and to its width",
       WithWidth(text, 5),
       WithWidth(text, 5),
       {Value(), std::string(), std::string("abc"), std::string("abcdefgh"),
        std::string("ab\0cd\0", 6), std::string("çãoçãoç"), std::string("日本語日本語")},
       {C::kNullBecameEmpty, C::kEndedAtNul, C::kCut}},
      {"text into a narrower field",
       WithWidth(text, 20),
       WithWidth(text, 3),
       {std::string("Ana Maria"), std::string("ção ok"), std::string("abc")},
       {C::kCut}},
      {"memo keeps every character",
       Field("Nota", FieldKind::kMemo),
       Field("Nota", FieldKind::kMemo),
       {Value(), std::string("a\0b", 3), std::string(300, 'x')},
       {C::kNullBecameEmpty}},
      {"fixed bytes cut to their width",
       WithWidth(Field("Chave", FieldKind::kBytes), 8),
       WithWidth(Field("Chave", FieldKind::kBytes), 2),
       {Value(), std::string("\x01\x02"), std::string("\x01\x02\x03"),
        std::string("\x81\x8d\x8f\x90\x9d")},
       {C::kCut}},
      {"floats through 15 digits",
       Field("Peso", FieldKind::kFloat),
       Field("Peso", FieldKind::kFloat),
       {0.1, 0.1 + 0.2, 1.0 / 3, kMax, -kMax, std::numeric_limits<double>::denorm_min(),
        123456789012345678.0, -0.0, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), NanWithPayload(1)},
       {C::kRoundedTo15Digits, C::kNanPayloadLost}},
      {"money through 15 digits",
       Field("Valor", FieldKind::kMoney),
       Field("Valor", FieldKind::kMoney),
       {12.5, 1234.56789012345678, -0.000123456789012345678},
       {C::kRoundedTo15Digits}},
      {"a float into text",
       Field("Peso", FieldKind::kFloat),
       WithWidth(text, 5),
       {0.1 + 0.2, 1234567.25, 2.5},
       {C::kCut, C::kRoundedTo15Digits}},
      {"fixed-point keeps four decimals",
       fixed6,
       fixed6,
       {int64_t{0}, int64_t{1230000}, int64_t{1234567}, int64_t{-1234565}, int64_t{5}, int64_t{-50},
        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()},
       {C::kDecimalsRounded}},
      {"fixed-point into fewer decimals",
       WithDecimals(Field("Preco", FieldKind::kFixed), 2),
       WithDecimals(Field("Preco", FieldKind::kFixed), 1),
       {int64_t{1230}, int64_t{1234}, int64_t{1235}, int64_t{-1235}, int64_t{-5}},
       {C::kDecimalsRounded}},
      {"fixed-point into more decimals",
       WithDecimals(Field("Preco", FieldKind::kFixed), 6),
       WithDecimals(Field("Preco", FieldKind::kFixed), 8),
       {int64_t{1234567}, int64_t{1230000}, int64_t{-99999999}},
       {C::kDecimalsRounded}},
      {"times lose their milliseconds",
       Field("Hora", FieldKind::kTime),
       Field("Hora", FieldKind::kTime),
       {int64_t{0}, int64_t{999}, int64_t{45296000}, int64_t{45296789}, int64_t{86399999}},
       {C::kFractionDropped}},
      {"date-times lose their milliseconds",
       Field("Quando", FieldKind::kDateTime),
       Field("Quando", FieldKind::kDateTime),
       {midsummer, midsummer + 45296789, Stamp({1, 1, 1}, 1), Stamp({9999, 12, 31}, 86399999)},
       {C::kFractionDropped}},
  };
}

// Each case goes through the copy on its own and both packets then go to ComparePackets, so a
// further text form is covered by adding an entry to Cases().
TEST(TextFormLossTest, EveryChangeOfTheTextFormsIsNamedByItsCause) {
  const dataset::TextForms forms{dataset::FormatSettings()};
  for (const LossCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const dataset::FieldShape from = dataset::ShapeOf(c.old_field);
    const dataset::FieldShape to = dataset::ShapeOf(c.new_field);
    std::vector<std::vector<Value>> old_rows, new_rows;
    for (const Value& value : c.values) {
      old_rows.push_back({value});
      // The text and memo cases expect a null to come back from this step as an empty string, but
      // the fixed-bytes case, which also starts with a null, expects no such cause.
      new_rows.push_back({forms.FromText(to, forms.ToText(from, value))});
    }
    const Packet before = MakePacket({c.old_field}, old_rows);
    const Packet after = MakePacket({c.new_field}, new_rows, packet::PacketForm::kXml);
    const PacketComparison comparison = ComparePackets(before, after, c.values.size());
    // Must stop the test here, as fields[0] is read next. One pairing is expected even where the
    // names differ, as when Peso is copied into Nome.
    ASSERT_EQ(comparison.fields.size(), 1u);
    const FieldChanges& field = comparison.fields[0];
    std::vector<std::string_view> met, expected;
    for (const CauseCount& count : field.causes) met.push_back(CauseKey(count.cause));
    for (const ChangeCause cause : c.causes) expected.push_back(CauseKey(cause));
    // Comparing whole lists catches a missing cause, an extra one and a wrong order alike.
    EXPECT_EQ(met, expected);
    // Every differing value has a named cause.
    for (const CauseCount& count : field.causes) {
      // No case expects this cause, so the lists above would already differ; this check adds the
      // record where it was first met.
      EXPECT_NE(count.cause, C::kOther) << "record " << count.first.record;
      EXPECT_NE(count.cause, C::kOtherKind) << "record " << count.first.record;
    }
  }
}

}  // namespace
}  // namespace tambrel::review
