#include "review/PacketComparison.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "packet/Calendar.h"
#include "support/PacketFixtures.h"
#include "support/TestPackets.h"

namespace tambrel::review {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using packet::PacketForm;
using packet::Value;
using ::tambrel::testing::Field;
using ::tambrel::testing::MakePacket;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithSubtype;
using ::tambrel::testing::WithWidth;

constexpr PacketForm kBinary = PacketForm::kBinary;
constexpr PacketForm kXml = PacketForm::kXml;
const std::optional<std::string> kNull;

FieldDef Text(std::string name = "Nome") { return Field(std::move(name), FieldKind::kString); }
FieldDef Integer(std::string name = "Codigo") { return Field(std::move(name), FieldKind::kInt32); }
FieldDef FixedBytes(int64_t width) { return WithWidth(Field("Chave", FieldKind::kBytes), width); }
FieldDef Fixed(int64_t decimals) {
  return WithDecimals(WithWidth(Field("Preco", FieldKind::kFixed), 20), decimals);
}

// One value OLD against one value NEW, each in a packet of one field.
struct OneValue {
  FieldDef old_field;
  Value before;
  FieldDef new_field;
  Value after;
  PacketForm new_form = kXml;
};

PacketComparison CompareOne(const OneValue& c, Packet* old_packet, Packet* new_packet) {
  *old_packet = MakePacket({c.old_field}, {{c.before}});
  *new_packet = MakePacket({c.new_field}, {{c.after}}, c.new_form);
  return ComparePackets(*old_packet, *new_packet);
}

std::vector<ChangeCause> CausesOf(const FieldChanges& field) {
  std::vector<ChangeCause> causes;
  for (const CauseCount& count : field.causes) causes.push_back(count.cause);
  return causes;
}

const double kThreeTenths = 0.1 + 0.2;  // 0.30000000000000004
const double kMidsummer = ::tambrel::testing::Stamp({2001, 6, 21}, 0);

struct CauseCase {
  const char* what;
  OneValue value;
  std::vector<ChangeCause> causes;
  std::optional<std::string> before, after;  // the texts the change shows
};

// Each loss a clean is known for, recognised by redoing it on the old value.
TEST(PacketComparisonTest, EachKnownLossIsNamed) {
  using C = ChangeCause;
  const CauseCase cases[] = {
      {"null text to empty",
       {Text(), Value(), Text(), std::string()},
       {C::kNullBecameEmpty},
       kNull,
       ""},
      {"null memo to empty",
       {Field("Nota", FieldKind::kMemo), Value(), Field("Nota", FieldKind::kMemo), std::string()},
       {C::kNullBecameEmpty},
       kNull,
       ""},
      {"null blob to empty",
       {Field("Foto", FieldKind::kBlob), Value(), Field("Foto", FieldKind::kBlob), std::string()},
       {C::kNullBecameEmpty},
       kNull,
       ""},
      {"null integer into a text field",
       {Integer(), Value(), Text(), std::string()},
       {C::kNullBecameEmpty},
       kNull,
       ""},
      {"text ends at its NUL",
       {Text(), std::string("ab\0cd", 5), Text(), std::string("ab")},
       {C::kEndedAtNul},
       std::string("ab\0cd", 5),
       "ab"},
      {"text cut to the width",
       {Text(), std::string("Ana Maria"), WithWidth(Text(), 3), std::string("Ana")},
       {C::kCut},
       "Ana Maria",
       "Ana"},
      {"width counts characters, not bytes",
       {Text(), std::string("ção ok"), WithWidth(Text(), 3), std::string("ção")},
       {C::kCut},
       "ção ok",
       "ção"},
      // A wide string's WIDTH counts bytes, two a character.
      {"wide text cut",
       {Field("Nome", FieldKind::kWideString), std::string("日本語"),
        WithWidth(Field("Nome", FieldKind::kWideString), 4), std::string("日本")},
       {C::kCut},
       "日本語",
       "日本"},
      {"8-bit text of the binary form",
       {Text(), std::string("Zürich 日本"), Text(), std::string("Zürich ??"), kBinary},
       {C::kCodePage},
       "Zürich 日本",
       "Zürich ??"},
      {"memo of the binary form",
       {Field("Nota", FieldKind::kMemo), std::string("€ ok, ł not"),
        Field("Nota", FieldKind::kMemo), std::string("€ ok, ? not"), kBinary},
       {C::kCodePage},
       "€ ok, ł not",
       "€ ok, ? not"},
      {"text into fixed bytes",
       {Text(), std::string("aé€ł"), FixedBytes(8), std::string("a\xE9\x80?"), kXml},
       {C::kCodePage},
       "aé€ł",
       "61e9803f"},
      {"fixed bytes cut",
       {FixedBytes(3), std::string("\x01\x02\x03"), FixedBytes(2), std::string("\x01\x02")},
       {C::kCut},
       "010203",
       "0102"},
      {"float to 15 digits",
       {Field("Peso", FieldKind::kFloat), kThreeTenths, Field("Peso", FieldKind::kFloat), 0.3},
       {C::kRoundedTo15Digits},
       "0.30000000000000004",
       "0.3"},
      {"money to 15 digits",
       {Field("Valor", FieldKind::kMoney), 1234567.8912345679, Field("Valor", FieldKind::kMoney),
        1234567.89123457},
       {C::kRoundedTo15Digits},
       "1234567.8912345679",
       "1234567.89123457"},
      {"float into a text field",
       {Field("Peso", FieldKind::kFloat), kThreeTenths, Text(), std::string("0.3")},
       {C::kRoundedTo15Digits},
       "0.30000000000000004",
       "0.3"},
      {"a float written in full into a text field loses nothing",
       {Field("Peso", FieldKind::kFloat), 1.23e15, Text(), std::string("1.23e+15")},
       {C::kOtherKind},
       "1230000000000000",
       "1.23e+15"},
      {"time loses its milliseconds",
       {Field("Hora", FieldKind::kTime), int64_t{45'296'789}, Field("Hora", FieldKind::kTime),
        int64_t{45'296'000}},
       {C::kFractionDropped},
       "12:34:56.789",
       "12:34:56.000"},
      {"date-time loses its milliseconds",
       {Field("Quando", FieldKind::kDateTime), kMidsummer + 45'296'789,
        Field("Quando", FieldKind::kDateTime), kMidsummer + 45'296'000},
       {C::kFractionDropped},
       "2001-06-21T12:34:56.789",
       "2001-06-21T12:34:56.000"},
      {"fixed-point keeps 4 decimals",
       {Fixed(6), int64_t{1'234'567}, Fixed(6), int64_t{1'234'600}},
       {C::kDecimalsRounded},
       "1.234567",
       "1.234600"},
      {"half away from zero, below zero",
       {Fixed(5), int64_t{-5}, Fixed(4), int64_t{-1}},
       {C::kDecimalsRounded},
       "-0.00005",
       "-0.0001"},
      {"rounded again to fewer DECIMALS",
       {Fixed(6), int64_t{1'234'567}, Fixed(2), int64_t{123}},
       {C::kDecimalsRounded},
       "1.234567",
       "1.23"},
      {"both rounding steps count: 0.004951 is 0.0050 is 0.01",
       {Fixed(6), int64_t{4'951}, Fixed(2), int64_t{1}},
       {C::kDecimalsRounded},
       "0.004951",
       "0.01"},
      {"another kind",
       {Integer(), int64_t{12}, Text(), std::string("13")},
       {C::kOtherKind},
       "12",
       "13"},
      {"same kind, another value",
       {Integer(), int64_t{12}, Integer(), int64_t{13}},
       {C::kOther},
       "12",
       "13"},
      {"cut text that is not the prefix",
       {Text(), std::string("Ana Maria"), WithWidth(Text(), 3), std::string("Bia")},
       {C::kOther},
       "Ana Maria",
       "Bia"},
      {"8-bit text of the XML form holds every character",
       {Text(), std::string("日本"), Text(), std::string("??"), kXml},
       {C::kOther},
       "日本",
       "??"},
      {"wide text of the binary form holds every character",
       {Field("Nome", FieldKind::kWideString), std::string("日本"),
        Field("Nome", FieldKind::kWideString), std::string("??"), kBinary},
       {C::kOther},
       "日本",
       "??"},
      {"time off by a whole second",
       {Field("Hora", FieldKind::kTime), int64_t{45'296'789}, Field("Hora", FieldKind::kTime),
        int64_t{45'295'000}},
       {C::kOther},
       "12:34:56.789",
       "12:34:55.000"},
      {"a memo keeps its NUL, so ending there is no known loss",
       {Field("Nota", FieldKind::kMemo), std::string("ab\0cd", 5), Field("Nota", FieldKind::kMemo),
        std::string("ab")},
       {C::kOther},
       std::string("ab\0cd", 5),
       "ab"},
      {"the same scaled integer at other DECIMALS",
       {Fixed(2), int64_t{150}, Fixed(3), int64_t{150}},
       {C::kOther},
       "1.50",
       "0.150"},
      {"text became null", {Text(), std::string(), Text(), Value()}, {C::kOther}, "", kNull},
      {"-0 is not 0",
       {Field("Peso", FieldKind::kFloat), -0.0, Field("Peso", FieldKind::kFloat), 0.0},
       {C::kOther},
       "-0",
       "0"},
      {"a signalling NaN became the plain NaN",
       {Field("Peso", FieldKind::kFloat), std::bit_cast<double>(uint64_t{0x7FF0'0000'0000'0001}),
        Field("Peso", FieldKind::kFloat), std::numeric_limits<double>::quiet_NaN()},
       {C::kNanPayloadLost},
       "nan (bits 7ff0000000000001)",
       "nan"},
      {"a negative NaN lost its payload",
       {Field("Valor", FieldKind::kMoney), std::bit_cast<double>(uint64_t{0xFFF8'0000'0000'0123}),
        Field("Valor", FieldKind::kMoney), std::bit_cast<double>(uint64_t{0xFFF8'0000'0000'0000})},
       {C::kNanPayloadLost},
       "-nan (bits fff8000000000123)",
       "-nan"},
      {"the plain NaN became one with a payload",
       {Field("Peso", FieldKind::kFloat), std::numeric_limits<double>::quiet_NaN(),
        Field("Peso", FieldKind::kFloat), std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0001})},
       {C::kNanPayloadLost},
       "nan",
       "nan (bits 7ff8000000000001)"},
      {"a lone surrogate replaced",
       {Field("Nome", FieldKind::kWideString), std::string("a\xED\xA0\x80" "b"),
        Field("Nome", FieldKind::kWideString), std::string("a\uFFFD" "b")},
       {C::kSurrogateReplaced},
       "a\\uD800b",
       "a\uFFFD" "b"},
      {"lone surrogates replaced, then cut",
       {Field("Nota", FieldKind::kWideMemo), std::string("\xED\xBF\xBF" "x\xED\xA0\x80" "yz"),
        WithWidth(Field("Nome", FieldKind::kWideString), 8), std::string("\uFFFDx\uFFFDy")},
       {C::kCut, C::kSurrogateReplaced},
       "\\uDFFFx\\uD800yz",
       "\uFFFDx\uFFFDy"},
      {"a lone surrogate into 8-bit text is a character the code page lacks",
       {Field("Nome", FieldKind::kWideString), std::string("a\xED\xA0\x80"), Text(),
        std::string("a?"), kBinary},
       {C::kCodePage},
       "a\\uD800",
       "a?"},
      {"a lone surrogate against the text that spells it",
       {Field("Nome", FieldKind::kWideString), std::string("\\uD800"),
        Field("Nome", FieldKind::kWideString), std::string("\xED\xA0\x80")},
       {C::kOther},
       "\\uD800 (bytes 5c7544383030)",
       "\\uD800 (bytes eda080)"},
      {"date-times a fraction of a millisecond apart",
       {Field("Quando", FieldKind::kDateTime), kMidsummer + 0.5,
        Field("Quando", FieldKind::kDateTime), kMidsummer + 1},
       {C::kOther},
       "2001-06-21T00:00:00.001 (bits 42ccb527ccee0040)",
       "2001-06-21T00:00:00.001 (bits 42ccb527ccee0080)"},
      {"a NUL and the width",
       {Text(), std::string("abc\0def", 7), WithWidth(Text(), 2), std::string("ab")},
       {C::kEndedAtNul, C::kCut},
       std::string("abc\0def", 7),
       "ab"},
      {"a NUL, the width and the code page",
       {Text(), std::string("日本語x\0y", 12), WithWidth(Text(), 2), std::string("??"), kBinary},
       {C::kEndedAtNul, C::kCut, C::kCodePage},
       std::string("日本語x\0y", 12),
       "??"},
      {"a float into a short text",
       {Field("Peso", FieldKind::kFloat), 1.0 / 3, WithWidth(Text(), 4), std::string("0.33")},
       {C::kCut, C::kRoundedTo15Digits},
       "0.3333333333333333",
       "0.33"},
  };
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Packet old_packet, new_packet;
    const PacketComparison comparison = CompareOne(c.value, &old_packet, &new_packet);
    ASSERT_EQ(comparison.fields.size(), 1u);
    const FieldChanges& field = comparison.fields[0];
    EXPECT_EQ(field.changed, 1u);
    EXPECT_EQ(comparison.changed_values(), 1u);
    EXPECT_FALSE(comparison.equal());
    EXPECT_EQ(CausesOf(field), c.causes);
    for (const CauseCount& count : field.causes) {
      EXPECT_EQ(count.count, 1u) << CauseKey(count.cause);
      EXPECT_EQ(count.first.record, 1u);
      EXPECT_EQ(count.first.before, c.before);
      EXPECT_EQ(count.first.after, c.after);
    }
    ASSERT_EQ(field.examples.size(), 1u);
    EXPECT_EQ(field.examples[0].before, c.before);
    EXPECT_EQ(field.examples[0].after, c.after);
  }
}

// The same canonical text is the same value, whatever the kinds.
TEST(PacketComparisonTest, EqualTextsAreTheSameValueAcrossKinds) {
  const double other_nan = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0001});
  ASSERT_TRUE(std::isnan(other_nan));
  const struct {
    const char* what;
    OneValue value;
  } cases[] = {
      {"text and integer", {Text(), std::string("12"), Integer(), int64_t{12}}},
      {"one number at two scales", {Fixed(2), int64_t{150}, Fixed(4), int64_t{15000}}},
      {"integer and float", {Integer(), int64_t{-7}, Field("Peso", FieldKind::kFloat), -7.0}},
      {"8-bit and wide text",
       {Text(), std::string("ação"), Field("Nome", FieldKind::kWideString), std::string("ação")}},
      {"string and memo",
       {Text(), std::string("x"), Field("Nota", FieldKind::kMemo), std::string("x")}},
      {"fixed bytes and blob",
       {FixedBytes(2), std::string("\x00\xFF", 2), Field("Foto", FieldKind::kBlob),
        std::string("\x00\xFF", 2)}},
      {"a NaN as text and the same NaN",
       {Text(), std::string("nan (bits 7ff8000000000001)"), Field("Peso", FieldKind::kFloat),
        other_nan}},
      {"fixed-point and its text", {Fixed(2), int64_t{150}, Text(), std::string("1.50")}},
      {"nulls of two kinds", {Integer(), Value(), Text(), Value()}},
      {"a date outside the calendar and the same day number",
       {Field("Dia", FieldKind::kDate), int64_t{0}, Field("Dia", FieldKind::kDate), int64_t{0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Packet old_packet, new_packet;
    const PacketComparison comparison = CompareOne(c.value, &old_packet, &new_packet);
    EXPECT_TRUE(comparison.equal());
    ASSERT_EQ(comparison.fields.size(), 1u);
    EXPECT_EQ(comparison.fields[0].changed, 0u);
    EXPECT_TRUE(comparison.fields[0].causes.empty());
    EXPECT_TRUE(comparison.fields[0].examples.empty());
  }
}

// A value without a canonical text is the same only as the same stored value,
// and shows as what is stored.
TEST(PacketComparisonTest, AValueWithoutATextShowsWhatIsStored) {
  Packet old_packet, new_packet;
  const PacketComparison comparison = CompareOne(
      {Field("Dia", FieldKind::kDate), int64_t{0}, Field("Dia", FieldKind::kDate), int64_t{1}},
      &old_packet, &new_packet);
  ASSERT_EQ(comparison.fields.size(), 1u);
  ASSERT_EQ(comparison.fields[0].examples.size(), 1u);
  EXPECT_EQ(comparison.fields[0].examples[0].before, "0");
  EXPECT_EQ(comparison.fields[0].examples[0].after, "0001-01-01");
  EXPECT_EQ(CausesOf(comparison.fields[0]), std::vector<ChangeCause>{ChangeCause::kOther});
}

// Fixed-point values compare as numbers across DECIMALS: 1.50 is 1.500,
// and 1.50 against 1.499 differs with no loss to name.
TEST(PacketComparisonTest, FixedPointOfOtherDecimalsComparesAsNumbers) {
  Packet old_packet, new_packet;
  const PacketComparison same =
      CompareOne({Fixed(2), int64_t{150}, Fixed(3), int64_t{1500}}, &old_packet, &new_packet);
  ASSERT_EQ(same.fields.size(), 1u);
  EXPECT_EQ(same.fields[0].changed, 0u);
  EXPECT_TRUE(same.equal());

  Packet old_other, new_other;
  const PacketComparison other =
      CompareOne({Fixed(2), int64_t{150}, Fixed(3), int64_t{1499}}, &old_other, &new_other);
  ASSERT_EQ(other.fields.size(), 1u);
  EXPECT_EQ(CausesOf(other.fields[0]), std::vector<ChangeCause>{ChangeCause::kOther});
  ASSERT_EQ(other.fields[0].examples.size(), 1u);
  EXPECT_EQ(other.fields[0].examples[0].before, "1.50");
  EXPECT_EQ(other.fields[0].examples[0].after, "1.499");
}

TEST(PacketComparisonTest, EqualPacketsAreEqual) {
  const std::vector<FieldDef> fields = {Integer(), Text(), Field("Peso", FieldKind::kFloat)};
  const std::vector<std::vector<Value>> rows = {
      {int64_t{1}, std::string("Ana"), 0.5},
      {int64_t{2}, Value(), kThreeTenths},
      {int64_t{3}, std::string(""), std::numeric_limits<double>::infinity()},
  };
  const Packet old_packet = MakePacket(fields, rows, kBinary);
  const Packet new_packet = MakePacket(fields, rows, kXml);
  const PacketComparison comparison = ComparePackets(old_packet, new_packet);
  EXPECT_TRUE(comparison.equal());
  EXPECT_EQ(comparison.changed_values(), 0u);
  EXPECT_EQ(comparison.old_records, 3u);
  EXPECT_EQ(comparison.new_records, 3u);
  EXPECT_EQ(comparison.old_positions, 3u);
  ASSERT_EQ(comparison.fields.size(), 3u);
  for (size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(comparison.fields[p].position, p);
    EXPECT_EQ(comparison.fields[p].old_field, &old_packet.fields[p]);
    EXPECT_EQ(comparison.fields[p].new_field, &new_packet.fields[p]);
    EXPECT_EQ(comparison.fields[p].changed, 0u);
  }
  EXPECT_TRUE(comparison.unmatched_fields.empty());
}

// Extra records on either side are told by the counts; the records both
// have are compared.
TEST(PacketComparisonTest, RecordsOnlyOneSideHasAreCountedNotCompared) {
  const std::vector<FieldDef> fields = {Integer()};
  const Packet three = MakePacket(fields, {{int64_t{1}}, {int64_t{2}}, {int64_t{3}}});
  const Packet two = MakePacket(fields, {{int64_t{1}}, {int64_t{5}}});
  const Packet none = MakePacket(fields, {});
  const struct {
    const Packet* old_packet;
    const Packet* new_packet;
    size_t old_records, new_records, changed;
  } cases[] = {
      {&three, &two, 3, 2, 1},
      {&two, &three, 2, 3, 1},
      {&none, &three, 0, 3, 0},
      {&three, &none, 3, 0, 0},
  };
  for (const auto& c : cases) {
    const PacketComparison comparison = ComparePackets(*c.old_packet, *c.new_packet);
    SCOPED_TRACE(std::to_string(c.old_records) + " against " + std::to_string(c.new_records));
    EXPECT_EQ(comparison.old_records, c.old_records);
    EXPECT_EQ(comparison.new_records, c.new_records);
    EXPECT_EQ(comparison.changed_values(), c.changed);
    EXPECT_FALSE(comparison.equal());
  }
}

// Positions pair up by number; what one side has beyond the other's last is
// listed, and a field the dataset does not show takes no position.
TEST(PacketComparisonTest, PositionsPairUpAndExtraOnesAreListed) {
  const Packet old_packet = MakePacket(
      {Integer("Id"), Field("Oculto", FieldKind::kInt32, packet::kAttrHidden), Text("Nome")},
      {{int64_t{1}, int64_t{99}, std::string("Ana")}});
  const Packet new_packet =
      MakePacket({Integer("Id"), Text("Nome"), Text("Cidade"), Text("Pais")},
                 {{int64_t{1}, std::string("Ana"), std::string("Recife"), std::string("BR")}});
  const PacketComparison comparison = ComparePackets(old_packet, new_packet);
  EXPECT_EQ(comparison.old_positions, 2u);
  EXPECT_EQ(comparison.new_positions, 4u);
  ASSERT_EQ(comparison.fields.size(), 2u);
  EXPECT_EQ(comparison.fields[1].old_field->name, "Nome");
  EXPECT_EQ(comparison.fields[1].new_field->name, "Nome");
  EXPECT_EQ(comparison.changed_values(), 0u);
  ASSERT_EQ(comparison.unmatched_fields.size(), 2u);
  EXPECT_EQ(comparison.unmatched_fields[0], &new_packet.fields[2]);
  EXPECT_EQ(comparison.unmatched_fields[1], &new_packet.fields[3]);
  EXPECT_FALSE(comparison.equal());

  const PacketComparison reverse = ComparePackets(new_packet, old_packet);
  ASSERT_EQ(reverse.unmatched_fields.size(), 2u);
  EXPECT_EQ(reverse.unmatched_fields[0]->name, "Cidade");
}

// Records are compared as the datasets show them: a deleted or superseded
// record is skipped, and numbers count OLD's view.
TEST(PacketComparisonTest, RecordsAreComparedInTheViewOfEachPacket) {
  Packet old_packet = MakePacket({Integer()}, {});
  old_packet.records.Append(packet::kRowDeleted, {int64_t{100}});
  old_packet.records.Append(0, {int64_t{1}});
  old_packet.records.Append(packet::kRowSuperseded, {int64_t{200}});
  old_packet.records.Append(0, {int64_t{2}});
  const Packet new_packet = MakePacket({Integer()}, {{int64_t{1}}, {int64_t{3}}});
  const PacketComparison comparison = ComparePackets(old_packet, new_packet);
  EXPECT_EQ(comparison.old_records, 2u);
  ASSERT_EQ(comparison.fields.size(), 1u);
  EXPECT_EQ(comparison.fields[0].changed, 1u);
  ASSERT_EQ(comparison.fields[0].examples.size(), 1u);
  EXPECT_EQ(comparison.fields[0].examples[0].record, 2u);
  EXPECT_EQ(comparison.fields[0].examples[0].before, "2");
  EXPECT_EQ(comparison.fields[0].examples[0].after, "3");
}

// Every differing value counts, only the first few are kept, and each
// cause keeps its own first.
TEST(PacketComparisonTest, ExamplesStopAtTheLimitButCountsGoOn) {
  std::vector<std::vector<Value>> old_rows, new_rows;
  for (int64_t i = 1; i <= 6; ++i) {
    old_rows.push_back({std::string("Valor ") + std::to_string(i)});
    // Records 1, 3, 5 keep their value; 2 and 4 are cut; 6 is another.
    new_rows.push_back({i % 2 == 1 ? std::string("Valor ") + std::to_string(i)
                        : i == 6   ? std::string("outro")
                                   : std::string("Valor")});
  }
  const Packet old_packet = MakePacket({Text()}, old_rows);
  const Packet new_packet = MakePacket({WithWidth(Text(), 5)}, new_rows, kXml);
  for (const size_t limit : {size_t{0}, size_t{2}, size_t{10}}) {
    SCOPED_TRACE(limit);
    const PacketComparison comparison = ComparePackets(old_packet, new_packet, limit);
    ASSERT_EQ(comparison.fields.size(), 1u);
    const FieldChanges& field = comparison.fields[0];
    EXPECT_EQ(field.changed, 3u);
    ASSERT_EQ(field.causes.size(), 2u);
    EXPECT_EQ(field.causes[0].cause, ChangeCause::kCut);
    EXPECT_EQ(field.causes[0].count, 2u);
    EXPECT_EQ(field.causes[0].first.record, 2u);
    EXPECT_EQ(field.causes[1].cause, ChangeCause::kOther);
    EXPECT_EQ(field.causes[1].count, 1u);
    EXPECT_EQ(field.causes[1].first.record, 6u);
    EXPECT_EQ(field.causes[1].first.after, "outro");
    ASSERT_EQ(field.examples.size(), std::min<size_t>(limit, 3));
    const size_t records[] = {2, 4, 6};
    for (size_t i = 0; i < field.examples.size(); ++i) {
      EXPECT_EQ(field.examples[i].record, records[i]);
    }
  }
}

// A record holding fewer values than its packet has fields reads null for
// the rest; a nested field's values are never compared as texts.
TEST(PacketComparisonTest, ShortRecordsAndNestedFieldsCompareWhatTheyCan) {
  Packet old_packet = MakePacket({Integer(), Text()}, {});
  old_packet.records.Append(0, {int64_t{1}});
  const Packet new_packet = MakePacket({Integer(), Text()}, {{int64_t{1}, std::string("x")}});
  const PacketComparison comparison = ComparePackets(old_packet, new_packet);
  ASSERT_EQ(comparison.fields.size(), 2u);
  EXPECT_EQ(comparison.fields[1].changed, 1u);
  EXPECT_EQ(CausesOf(comparison.fields[1]), std::vector<ChangeCause>{ChangeCause::kOther});

  const Packet nested = MakePacket({Field("Partes", FieldKind::kNestedTable)}, {{Value()}});
  EXPECT_TRUE(ComparePackets(nested, nested).equal());
}

TEST(PacketComparisonTest, LabelsAndKeys) {
  const struct {
    ChangeCause cause;
    const char* label;
    const char* key;
  } cases[] = {
      {ChangeCause::kNullBecameEmpty, "null became empty", "null_became_empty"},
      {ChangeCause::kEndedAtNul, "text ended at a NUL", "ended_at_nul"},
      {ChangeCause::kCut, "cut to the field's size", "cut"},
      {ChangeCause::kCodePage, "characters the field's code page cannot hold", "code_page"},
      {ChangeCause::kRoundedTo15Digits, "rounded to 15 digits", "rounded_15_digits"},
      {ChangeCause::kFractionDropped, "fraction of a second dropped", "fraction_dropped"},
      {ChangeCause::kDecimalsRounded, "decimals rounded", "decimals_rounded"},
      {ChangeCause::kSurrogateReplaced, "not valid UTF-16, replaced", "utf16_replaced"},
      {ChangeCause::kNanPayloadLost, "NaN payload lost", "nan_payload"},
      {ChangeCause::kOtherKind, "stored as another kind", "other_kind"},
      {ChangeCause::kOther, "other change", "other"},
  };
  static_assert(std::size(cases) == kChangeCauseCount);
  for (const auto& c : cases) {
    EXPECT_EQ(CauseLabel(c.cause), c.label);
    EXPECT_EQ(CauseKey(c.cause), c.key);
  }
}

}  // namespace
}  // namespace tambrel::review
