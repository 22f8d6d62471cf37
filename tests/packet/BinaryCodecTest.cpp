#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/TextEncoding.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::DecodedBinary;

// Takes a path relative to the test data folder, whose root the build supplies as
// TAMBREL_TEST_DATA.
std::string TestDataBytes(std::string_view path) {
  return testing::ReadBytes(std::string(TAMBREL_TEST_DATA) + "/" + std::string(path));
}

// --- 8-bit strings and their 00 bytes ---------------------------------------

TEST(BinaryCodecStrings, TextAroundNulBytesSurvives) {
  const std::string bytes = TestDataBytes("binary/strings-with-nul.cds");
  const Packet packet = DecodedBinary(bytes);
  ASSERT_EQ(packet.records.size(), 4u);
  // 01 00 is the empty string; bytes after a 00 are kept; a zero length is
  // also the empty string.
  EXPECT_EQ(packet.records[0].values[0], Value(""s));
  EXPECT_EQ(packet.records[1].values[0], Value("ab\0cd"s));
  EXPECT_EQ(packet.records[2].values[0], Value("x\0"s));
  EXPECT_EQ(packet.records[3].values[0], Value(""s));
  std::string out;
  ASSERT_OK(EncodeBinary(packet, &out));
  // Records written as they were read keep their bytes.
  EXPECT_EQ(out, bytes);
  // Written from their values, only the zero-length string changes: it is
  // written in the engine's empty form, 01 00.
  Packet own = packet;
  own.records = RecordStore{packet.records[0], packet.records[1], packet.records[2],
                            packet.records[3]};
  ASSERT_OK(EncodeBinary(own, &out));
  std::string expected = bytes.substr(0, bytes.size() - 1) + "\x01\x00"s;
  EXPECT_EQ(out, expected);
}

TEST(BinaryCodecStrings, OwnSmallPacketDecodes) {
  const Packet packet = DecodedBinary(TestDataBytes("binary/small-valid.cds"));
  ASSERT_EQ(packet.records.size(), 2u);
  // A value compares equal only when its type matches too, so the integers are spelled int64_t,
  // 2.5 is a double and the text is a std::string. Value{} stands for null, which differs from an
  // empty string.
  EXPECT_EQ(packet.records[0].values, (std::vector<Value>{int64_t{1}, "Ana"s, 2.5}));
  EXPECT_EQ(packet.records[1].values, (std::vector<Value>{int64_t{2}, "Jo\u00E3o"s, Value{}}));
}

// --- Broken files -----------------------------------------------------------

struct BrokenFile {
  const char* defect;  // tests/data/broken/binary-<defect>.cds
  // Compared whole with the decoder's reason, so rewording a message there means changing it here.
  const char* reason;
  // The position the decoder must report with the reason. Both cases of metadata that misses the
  // record offset expect 119, whichever way it misses.
  size_t offset;
};

TEST(BinaryCodecBroken, NamedDefectsAreReportedWhereTheyAre) {
  const std::vector<BrokenFile> files = {
      {"bad-signature", "bad signature", 0},
      {"truncated-header", "truncated header", 0},
      {"header-word", "unexpected header word", 4},
      {"metadata-word", "unexpected header word", 18},
      {"long-metadata-offset", "record offset with long metadata is not 0", 22},
      {"long-metadata-short", "long metadata header on metadata of 65,535 bytes or fewer", 18},
      {"record-offset-inside-header", "record offset is inside the header", 22},
      {"record-offset-past-end", "record offset runs past the end", 22},
      {"field-count-past-end", "field count runs past the end", 12},
      {"record-count-past-end", "record count runs past the end", 14},
      {"unknown-type-word", "unknown type word 0x000F (size 8)", 68},
      {"property-prefix-size", "unsupported length prefix size", 54},
      {"property-count-past-end", "property count runs past the end", 33},
      {"array-count-past-end", "array count runs past the end", 91},
      {"metadata-short-of-record-offset", "metadata does not end at the record offset", 119},
      {"metadata-past-record-offset", "metadata does not end at the record offset", 119},
      {"null-flag-3", "unknown null flag 3", 138},
      {"unused-null-flag-bits", "unused null flag bits are set", 138},
      {"string-length-past-end", "string length runs past the end", 143},
      {"record-past-end", "record runs past the end", 137},
      {"value-past-end", "value runs past the end", 129},
      {"bytes-after-last-record", "bytes after the last record", 148},
      {"odd-wide-string", "wide text has an odd length", 42},
      {"nested-field-value", "nested table field 'Itens': no file shows its binary layout", 43},
      {"array-field-value",
       "records of a packet with the array field 'Lista': the layout of an array's values is not "
       "known",
       57},
      {"array-flag-on-field", "unknown type word 0x0081 (size 4)", 32},
      {"nested-record-parts-missing",
       "nested record 'Nome' has 2 parts, and fewer fields follow it", 12},
      {"nested-record-own-value", "a value stored for the nested record itself: not a layout seen",
       107},
      {"fixed-nibble-not-a-digit",
       "fixed-point value with a nibble that is no digit (a sign? no file shows one)", 69},
      {"fixed-other-precision",
       "fixed-point value of precision 18 and 4 places in a field of precision 19 and 4: not a "
       "layout seen",
       69},
      {"fixed-unknown-tail", "fixed-point value with unknown bytes after its digits", 69},
      {"fixed-without-width", "fixed-point field 'Preco' without WIDTH (its precision)", 32},
      {"fixed-places-over-precision",
       "field 'Preco': fixed-point field of precision 5 and 6 places: the engine's layout holds 1 "
       "to 20 digits, and this program 18 places at most",
       32},
      {"field-name-past-end", "field name runs past the end", 24},
  };
  for (const BrokenFile& file : files) {
    SCOPED_TRACE(file.defect);
    const std::string bytes = TestDataBytes("broken/binary-"s + file.defect + ".cds");
    Packet packet;
    const DecodeResult result = DecodeBinary(bytes, &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, file.reason);
    EXPECT_EQ(result.offset, file.offset);
    EXPECT_TRUE(packet.fields.empty() && packet.records.empty());
  }
}

// The fixtures differ from a valid packet in one defect only: the packet
// they were made from decodes.
TEST(BinaryCodecBroken, FixturesComeFromAValidPacket) {
  const Packet packet = DecodedBinary(TestDataBytes("binary/small-valid.cds"));
  EXPECT_EQ(packet.fields.size(), 3u);
}

// --- Round trip of every kind -----------------------------------------------

struct KindCase {
  // Also the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* label;
  FieldKind kind;
  std::vector<Property> properties;
  // Each value becomes one record, and the test adds a null record after them. The nested kinds
  // list no values, so they are tried with null only.
  std::vector<Value> values;
  BinaryFraming framing;  // expected for a field that came without one
};

std::vector<KindCase> KindCases() {
  const auto width = [](int64_t n) { return MakeIntProperty("WIDTH", n); };
  const auto subtype = [](const char* text) { return MakeStringProperty("SUBTYPE", text); };
  constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
  constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
  return {
      {"Int16", FieldKind::kInt16, {}, {int64_t{-32768}, int64_t{32767}, int64_t{0}}, {2, 0x01}},
      {"Int32", FieldKind::kInt32, {}, {int64_t{INT32_MIN}, int64_t{INT32_MAX}}, {4, 0x01}},
      {"AutoInc", FieldKind::kInt32, {subtype("Autoinc")}, {int64_t{1}}, {4, 0x01}},
      {"Int64", FieldKind::kInt64, {}, {kInt64Min, kInt64Max}, {8, 0x01}},
      {"UInt16", FieldKind::kUInt16, {}, {int64_t{0}, int64_t{65535}}, {2, 0x02}},
      {"UInt32", FieldKind::kUInt32, {}, {int64_t{0}, int64_t{UINT32_MAX}}, {4, 0x02}},
      {"Boolean", FieldKind::kBoolean, {}, {true, false}, {2, 0x03}},
      {"Float", FieldKind::kFloat, {}, {0.1, -1e308, 5e-324, 0.0}, {8, 0x04}},
      {"Money", FieldKind::kMoney, {subtype("Money")}, {45.0, -0.01}, {8, 0x04}},
      {"Int8", FieldKind::kInt8, {}, {int64_t{-128}, int64_t{127}, int64_t{0}}, {1, 0x01}},
      {"UInt8", FieldKind::kUInt8, {}, {int64_t{0}, int64_t{255}}, {1, 0x02}},
      {"Fixed",
       FieldKind::kFixed,
       {MakeIntProperty("DECIMALS", 2), width(19)},
       {int64_t{64600}, int64_t{0}, kInt64Max},
       {12, 0x05}},
      {"FixedAllDecimals",
       FieldKind::kFixed,
       {MakeIntProperty("DECIMALS", 18), width(20)},
       {int64_t{1}, int64_t{123456789012345678}},
       {12, 0x05}},
      {"Date", FieldKind::kDate, {}, {int64_t{730657}, int64_t{1}}, {4, 0x06}},
      {"Time", FieldKind::kTime, {}, {int64_t{0}, int64_t{86399999}}, {4, 0x07}},
      {"DateTime", FieldKind::kDateTime, {}, {730657.0 * 86400000.0 + 45296789.0}, {8, 0x08}},
      {"String",
       FieldKind::kString,
       {width(30)},
       {""s, "Ma\u00E7\u00E3 \u20AC"s, std::string(255, 'x')},
       {1, 0x49}},
      {"LongString", FieldKind::kString, {width(300)}, {std::string(300, 'y'), ""s}, {2, 0x49}},
      {"WideString",
       FieldKind::kWideString,
       {width(20)},
       {""s, "\u65E5\u672C\u8A9E"s, "\U0001F600 ok"s},
       {1, 0x4A}},
      {"LongWideString",
       FieldKind::kWideString,
       {width(510)},
       {std::string(255, 'w'), "\u00E7"s},
       {2, 0x4A}},
      {"FixedBytes", FieldKind::kBytes, {width(4)}, {"\x00\x01\xFE\xFF"s}, {4, 0x0B}},
      {"VaryingBytes", FieldKind::kBytes, {}, {""s, "\x00\xFF"s}, {2, 0x4B}},
      {"Blob", FieldKind::kBlob, {subtype("Binary")}, {""s, "\x00\x01\x00"s}, {4, 0x4B}},
      {"Memo", FieldKind::kMemo, {subtype("Text")}, {"one\r\ntwo \u00E7"s, ""s}, {4, 0x4B}},
      {"Graphic", FieldKind::kGraphic, {subtype("Graphics")}, {"\x89PNG\r\n"s}, {4, 0x4B}},
      {"WideMemo",
       FieldKind::kWideMemo,
       {subtype("WideText")},
       {"\u03A9 \U0001F600"s, ""s},
       {4, 0x4B}},
      {"Kind27", FieldKind::kKind27, {}, {"\x00\x01\xFE\xFF"s}, {4, 0x1B}},
      {"NestedRecord", FieldKind::kNestedRecord, {}, {}, {0, 0x010C}},
  };
}

class BinaryKindTest : public ::testing::TestWithParam<KindCase> {};

// Puts the kind under test in the second field, after an integer Id, and sends its values and a
// null through encode, decode and encode. For the String case that makes Ids 1 to 3 with values
// and Id 4 with null.
TEST_P(BinaryKindTest, RoundTripsWithNullsAndKeepsItsFraming) {
  const KindCase& c = GetParam();
  Packet packet;
  // The packet claims to come from XML and its fields are given no size or type word, so the
  // encoder has to work out the framing from the kind and the properties. The comparison with
  // c.framing below depends on that.
  packet.form = PacketForm::kXml;
  FieldDef id;
  id.name = "Id";
  id.kind = FieldKind::kInt32;
  FieldDef field;
  field.name = "Pre\u00E7o";  // a name written in Windows-1252
  field.kind = c.kind;
  field.attributes = kAttrRequired;
  field.properties = c.properties;
  packet.fields = {id, field};
  int64_t n = 0;
  for (const Value& value : c.values) AppendInserted(packet, {0, {++n, value}});
  // Null goes through every kind, and it is the only value the nested kinds get.
  AppendInserted(packet, {0, {++n, Value{}}});

  std::string first;
  Status status = EncodeBinary(packet, &first);
  ASSERT_OK(status);
  const Packet back = DecodedBinary(first);
  // An ASSERT, since the lines below index the second field and must not run if it is absent.
  ASSERT_EQ(back.fields.size(), 2u);
  EXPECT_EQ(back.fields[1].name, field.name);
  EXPECT_EQ(back.fields[1].kind, c.kind);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma inside them would split the macro's argument.
  EXPECT_EQ((BinaryFraming{back.fields[1].size, back.fields[1].type_word}), c.framing);
  EXPECT_EQ(back.fields[1].attributes, kAttrRequired);
  ASSERT_EQ(back.fields[1].properties.size(), c.properties.size());
  for (size_t i = 0; i < c.properties.size(); ++i) {
    EXPECT_EQ(back.fields[1].properties[i].payload, c.properties[i].payload);
  }
  ASSERT_EQ(back.records.size(), packet.records.size());
  for (size_t r = 0; r < packet.records.size(); ++r) {
    // The records were appended with state 0, so this shows that they come back marked as
    // inserted.
    EXPECT_EQ(back.records[r].state, kRowInserted);
    EXPECT_EQ(back.records[r].values, packet.records[r].values) << "record " << r;
  }
  EXPECT_EQ(ChangeLog(back), ChangeLog(packet));
  // What the decoder made of it writes the same bytes again.
  std::string second;
  ASSERT_OK(EncodeBinary(back, &second));
  EXPECT_EQ(second, first);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BinaryKindTest, ::testing::ValuesIn(KindCases()),
                         [](const auto& kind) { return std::string(kind.param.label); });

TEST(BinaryCodecRoundTrip, UnknownPropertiesComeBackUnchanged) {
  Packet packet;
  FieldDef field;
  field.name = "Id";
  field.kind = FieldKind::kInt32;
  // Each property is name, size, type word and payload. For plain bytes the size is the payload's
  // length, 3 for "abc". For the list it is the size of each string's length prefix, 1, while the
  // payload takes 8 bytes: 4 for the count, 3 for "hi" with its prefix and 1 for the empty string.
  field.properties = {
      {"CUSTOM_BYTES", 3, 0x0B, "abc"},
      // An array of varying 8-bit strings: count 2, then "hi" and "".
      {"CUSTOM_LIST", 1, 0xC9, "\x02\x00\x00\x00\x02hi\x00"s},
      {"CUSTOM_EMPTY", 0, 0x0B, ""},
  };
  packet.fields = {field};
  packet.params = {MakeIntProperty("LCID", 1046), {"OTHER", 8, 0x04, std::string(8, '\x7F')}};
  // The log is a flat list of threes: a record number counted from 1, the number of the record it
  // replaces or 0, and the kind of change. Here record 1 was inserted and record 2 is a
  // modification of record 1.
  SetChangeLog(packet, {1, 0, 4, 2, 1, 8});
  packet.records = {{kRowSuperseded | kRowInserted, {int64_t{1}}},
                    {kRowModified | kRowInserted, {int64_t{2}}}};
  std::string out;
  ASSERT_OK(EncodeBinary(packet, &out));
  const Packet back = DecodedBinary(out);
  ASSERT_EQ(back.fields.size(), 1u);
  ASSERT_EQ(back.fields[0].properties.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.fields[0].properties[i].name, field.properties[i].name);
    EXPECT_EQ(back.fields[0].properties[i].size, field.properties[i].size);
    EXPECT_EQ(back.fields[0].properties[i].type_word, field.properties[i].type_word);
    EXPECT_EQ(back.fields[0].properties[i].payload, field.properties[i].payload);
  }
  // Two params were set by hand and the change log is the third, stored after them.
  ASSERT_EQ(back.params.size(), 3u);
  EXPECT_EQ(back.params[0].payload, packet.params[0].payload);
  EXPECT_EQ(back.params[1].payload, packet.params[1].payload);
  EXPECT_EQ(ChangeLog(back), (std::vector<uint32_t>{1, 0, 4, 2, 1, 8}));
  EXPECT_EQ(back.records[0].state, kRowSuperseded | kRowInserted);
  // VisibleRecords gives indexes counted from 0, unlike the log's numbers: index 1 is record 2,
  // which replaced the superseded record 1.
  EXPECT_EQ(VisibleRecords(back), (std::vector<size_t>{1}));
}

// A boolean stored as any non-zero word reads as true; it is written as 1.
TEST(BinaryCodecRoundTrip, BooleanTrueIsAnyNonZeroWord) {
  Packet packet;
  FieldDef flag;
  flag.name = "Ativo";
  flag.kind = FieldKind::kBoolean;
  packet.fields = {flag};
  packet.records = {{kRowInserted, {true}}};
  std::string out;
  ASSERT_OK(EncodeBinary(packet, &out));
  // Written as the engine's files mostly hold it; 01 00 (another file's)
  // and any other non-zero word read as true too.
  ASSERT_EQ(out.substr(out.size() - 2), "\xFF\xFF"s);
  for (const std::string_view word : {"\x01\x00"sv, "\x00\x80"sv, "\x02\x00"sv}) {
    out.replace(out.size() - 2, 2, word);
    const Packet back = DecodedBinary(out);
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_EQ(back.records[0].values[0], Value(true));
  }
}

// Padding cannot be undone: a two-byte value in a four-byte field is read back as four bytes, with
// two 00 bytes at the end. A value longer than the field is refused instead, as the refusals below
// show.
TEST(BinaryCodecRoundTrip, FixedBytesShorterThanTheFieldArePadded) {
  Packet packet;
  FieldDef bytes;
  bytes.name = "Hash";
  bytes.kind = FieldKind::kBytes;
  bytes.properties = {MakeIntProperty("WIDTH", 4)};
  packet.fields = {bytes};
  packet.records = {{kRowInserted, {"ab"s}}};
  std::string out;
  ASSERT_OK(EncodeBinary(packet, &out));
  const Packet back = DecodedBinary(out);
  ASSERT_EQ(back.records.size(), 1u);
  EXPECT_EQ(back.records[0].values[0], Value("ab\0\0"s));
}

// --- What the encoder refuses -----------------------------------------------

Packet RefusalBase() {
  // The refusals rely on this layout: field and value 0 are the integer, field and value 1 are the
  // string, and WIDTH is the string field's first property. Changing the order here breaks their
  // lambdas.
  Packet packet;
  FieldDef id;
  id.name = "Id";
  id.kind = FieldKind::kInt32;
  FieldDef name;
  name.name = "Nome";
  name.kind = FieldKind::kString;
  name.properties = {MakeIntProperty("WIDTH", 20)};
  packet.fields = {id, name};
  packet.records = {{kRowInserted, {int64_t{1}, "Ana"s}}};
  return packet;
}

// Sets neither size nor type word, so the encoder has to derive the framing. Kinds that need a
// property for this, such as Memo with its SUBTYPE, must be given it by the caller.
FieldDef FieldOf(std::string name, FieldKind kind) {
  FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  return field;
}

// Gives the base packet's record a value for the field just added.
void SetExtraCell(Packet& packet, const Value& value) {
  // Call it once for each field added. It keeps the number of values equal to the number of
  // fields; otherwise the packet could be refused for having too few values, not for the defect
  // under test.
  packet.records.Edit(0, [&](StoredRecord& record) {
    record.values.resize(record.values.size() + 1);
    record.values.back() = value;
  });
}

struct Refusal {
  const char* label;
  std::function<void(Packet&)> change;
  // Only a part of the message, looked up with find, so the text around it may change without
  // failing the test.
  const char* message_part;
};

TEST(BinaryCodecRefusals, UnframeablePacketsAreRefusedWithNothingWritten) {
  const std::vector<Refusal> refusals = {
      {"name over 255 bytes", [](Packet& p) { p.fields[0].name = std::string(256, 'a'); },
       "longer than 255 bytes"},
      {"name outside Windows-1252", [](Packet& p) { p.fields[0].name = "\u540D\u524D"; },
       "Windows-1252 lacks"},
      {"property name outside Windows-1252",
       [](Packet& p) { p.params.push_back(MakeIntProperty("\u03A9", 1)); }, "Windows-1252 lacks"},
      {"string over its prefix", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[1] = std::string(256, 'x'); }); },
       "more than its length prefix can frame (255)"},
      {"integer in a string field", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[1] = int64_t{5}; }); },
       "not text or bytes"},
      {"text in an integer field", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "1"s; }); },
       "not a 32-bit integer"},
      {"integer out of range", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[0] = int64_t{1} << 40; }); },
       "not a 32-bit integer"},
      {"number in an integer field", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[0] = 1.0; }); },
       "not a 32-bit integer"},
      {"a nested table",
       [](Packet& p) {
         p.fields.push_back(FieldOf("Itens", FieldKind::kNestedTable));
         SetExtraCell(p, "x"s);
       },
       "binary layout of a nested table is not known"},
      {"records of a packet with an array field",
       [](Packet& p) {
         FieldDef list = FieldOf("Lista", FieldKind::kArray);
         list.size = 1;
         list.type_word = 0x030D;
         FieldDef element = FieldOf("Lista[0]", FieldKind::kInt32);
         element.part_of = 2;
         p.fields.push_back(list);
         p.fields.push_back(element);
         p.records.Edit(0, [](StoredRecord& r) { r.values.insert(r.values.end(), {Value{}, int64_t{3}}); });
       },
       "layout of an array's values is not known"},
      {"a value of a nested record itself",
       [](Packet& p) {
         FieldDef nested = FieldOf("Pessoa", FieldKind::kNestedRecord);
         nested.size = 1;
         nested.type_word = 0x010C;
         FieldDef part = FieldOf("Nome2", FieldKind::kInt32);
         part.part_of = 2;
         p.fields.push_back(nested);
         p.fields.push_back(part);
         p.records.Edit(0, [](StoredRecord& r) { r.values.insert(r.values.end(), {"x"s, int64_t{3}}); });
       },
       "a nested record stores no value of its own"},
      {"a negative fixed-point value",
       [](Packet& p) {
         FieldDef fixed = FieldOf("Preco", FieldKind::kFixed);
         fixed.properties = {MakeIntProperty("WIDTH", 19), MakeIntProperty("DECIMALS", 2)};
         p.fields.push_back(fixed);
         SetExtraCell(p, int64_t{-100});
       },
       "negative fixed-point value: the engine's layout for its sign is not known"},
      {"a fixed-point value past its precision",
       [](Packet& p) {
         FieldDef fixed = FieldOf("Preco", FieldKind::kFixed);
         fixed.properties = {MakeIntProperty("WIDTH", 4), MakeIntProperty("DECIMALS", 2)};
         p.fields.push_back(fixed);
         SetExtraCell(p, int64_t{12345});
       },
       "more than 4 digits"},
      {"a fixed-point field without WIDTH",
       [](Packet& p) {
         p.fields.push_back(FieldOf("Preco", FieldKind::kFixed));
         SetExtraCell(p, int64_t{1});
       },
       "without WIDTH"},
      {"a fixed-point field of precision 32",
       [](Packet& p) {
         FieldDef fixed = FieldOf("Preco", FieldKind::kFixed);
         fixed.properties = {MakeIntProperty("WIDTH", 32), MakeIntProperty("DECIMALS", 2)};
         p.fields.push_back(fixed);
         SetExtraCell(p, int64_t{1});
       },
       "holds 1 to 20 digits"},
      {"an XML fieldtype whose binary kind is not known",
       [](Packet& p) {
         FieldDef stamp = FieldOf("Quando", FieldKind::kDateTime);
         stamp.xml_fieldtype = "SQLdateTime";
         p.fields.push_back(stamp);
         SetExtraCell(p, 0.0);
       },
       "declared SQLdateTime in XML, and the binary kind of that fieldtype is not known"},
      {"a value left out of a version no edit made",
       [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[1] = Unchanged{}; }); },
       "left out as unchanged in a version no edit made"},
      {"a value left out of a field that is no blob",
       [](Packet& p) {
         p.records.SetState(0, kRowModified);
         p.records.Edit(0, [](StoredRecord& r) { r.values[1] = Unchanged{}; });
       },
       "left out as unchanged in a field that is no blob or memo"},
      {"kind-27 bytes of another size",
       [](Packet& p) {
         FieldDef color = FieldOf("Cor", FieldKind::kKind27);
         color.size = 4;
         color.type_word = 27;
         p.fields.push_back(color);
         SetExtraCell(p, "abc"s);
       },
       "not the 4 bytes of a kind-27 value"},
      {"too few values", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values.pop_back(); }); },
       "record 1 has 1 values for 2 fields"},
      {"property not framed as declared",
       [](Packet& p) { p.fields[1].properties[0].payload = "\x14"; },
       "does not match its size and type word"},
      {"framing that gives another kind",
       [](Packet& p) { p.fields.push_back(FieldOf("Memo", FieldKind::kMemo)); },
       "do not give its kind"},
      {"nested field with parts",
       [](Packet& p) {
         FieldDef nested = FieldOf("Itens", FieldKind::kNestedTable);
         nested.children = {FieldOf("Sub", FieldKind::kInt32)};
         p.fields.push_back(nested);
         SetExtraCell(p, Value{});
       },
       "nested field's parts"},
      {"field without a kind",
       [](Packet& p) { p.fields.push_back(FieldOf("X", FieldKind::kUnset)); }, "has no kind"},
      {"fixed bytes too long",
       [](Packet& p) {
         FieldDef bytes = FieldOf("Hash", FieldKind::kBytes);
         bytes.properties = {MakeIntProperty("WIDTH", 2)};
         p.fields.push_back(bytes);
         SetExtraCell(p, "abc"s);
       },
       "longer than the field's 2 bytes"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    Packet packet = RefusalBase();
    std::string out;
    ASSERT_OK(EncodeBinary(packet, &out));  // the base packet is fine
    refusal.change(packet);
    out = "left over";
    const Status status = EncodeBinary(packet, &out);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
    EXPECT_NE(status.message().find(refusal.message_part), std::string::npos) << status.message();
    EXPECT_TRUE(out.empty());
  }
}

// A change log of many inserts outgrows the 16-bit record offset: the
// metadata is then written as the engine writes it, the word 1 at byte 18
// and a record offset of 0, and every record keeps its state and triplet,
// also beside a modification.
TEST(BinaryCodecLargeLogs, ManyInsertsAreWrittenWithTheirLogAsTheEngineDoes) {
  Packet packet;
  FieldDef field;
  field.name = "Nivel";
  field.kind = FieldKind::kInt32;
  packet.fields.push_back(field);
  constexpr int kRecords = 6000;
  for (int i = 0; i < kRecords; ++i) {
    StoredRecord record;
    record.values = {Value(int64_t{i})};
    AppendInserted(packet, std::move(record));
  }
  for (const bool with_edit : {false, true}) {
    SCOPED_TRACE(with_edit ? "with an edit" : "inserts only");
    if (with_edit) {
      std::vector<uint32_t> log = *ChangeLog(packet);
      log.insert(log.end(), {kRecords + 1, 1, 8});
      SetChangeLog(packet, log);
      packet.records.Append(kRowModified | kRowInserted, {Value(int64_t{-1})});
      packet.records.SetState(0, kRowInserted | kRowSuperseded);
    }
    std::string bytes;
    ASSERT_OK(EncodeBinary(packet, &bytes));
    EXPECT_EQ(ReadLittleEndian(std::string_view(bytes).substr(18, 4)), 1u);
    EXPECT_EQ(ReadLittleEndian(std::string_view(bytes).substr(22, 2)), 0u);
    Packet loaded;
    ASSERT_DECODED(DecodeBinary(bytes, &loaded));
    EXPECT_EQ(ChangeLog(loaded), ChangeLog(packet));
    ASSERT_EQ(loaded.records.size(), packet.records.size());
    for (size_t i = 0; i < packet.records.size(); i += 997) {
      EXPECT_EQ(loaded.records[i].state, packet.records.State(i));
      EXPECT_EQ(loaded.records[i].values, packet.records[i].values);
    }
    std::string again;
    ASSERT_OK(EncodeBinary(loaded, &again));
    EXPECT_EQ(again, bytes);
  }
}

// A packet of many inserts with a defect elsewhere in its metadata is
// refused for that defect, wherever it stands against the log, and not for
// the log's size.
TEST(BinaryCodecLargeLogs, OtherDefectsOfTheMetadataStillNameThemselves) {
  const auto many_inserts = [] {
    Packet packet;
    FieldDef field;
    field.name = "Nivel";
    field.kind = FieldKind::kInt32;
    packet.fields.push_back(field);
    for (int i = 0; i < 6000; ++i) AppendInserted(packet, StoredRecord{0, {Value(int64_t{i})}});
    return packet;
  };
  struct Case {
    const char* what;
    std::function<void(Packet&)> change;
    // Compared whole, including the name or position of what is wrong. Records are counted from 1
    // in messages, so the edit of index 4321 is reported as record 4322.
    const char* message;
  };
  // The inserts have already put the log in params, so inserting at the front and appending at the
  // back place the bad property on either side of it.
  const Case cases[] = {
      {"field name", [](Packet& p) { p.fields[0].name = "\u540D"; },
       "cannot write the binary form: field name \"\u540D\" has characters Windows-1252 lacks"},
      {"property before the log",
       [](Packet& p) { p.params.insert(p.params.begin(), MakeIntProperty("\u03A9", 1)); },
       "cannot write the binary form: dataset property name \"\u03A9\" has characters "
       "Windows-1252 lacks"},
      {"property after the log", [](Packet& p) { p.params.push_back(MakeIntProperty("\u03A9", 1)); },
       "cannot write the binary form: dataset property name \"\u03A9\" has characters "
       "Windows-1252 lacks"},
      {"value", [](Packet& p) { p.records.Edit(4321, [](StoredRecord& r) { r.values[0] = "x"s; }); },
       "cannot write the binary form: record 4322, field \"Nivel\": not a 32-bit integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Packet packet = many_inserts();
    c.change(packet);
    std::string bytes = "left over";
    const Status status = EncodeBinary(packet, &bytes);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(bytes.empty());
  }
}

// The first insert creates the log's param and the next two extend it, so params still has one
// entry and the log has nine numbers, three for each insert. The records have no values, which
// does not matter as the packet is not encoded.
TEST(BinaryCodecLargeLogs, InsertsExtendTheLogInPlace) {
  Packet packet;
  packet.fields.emplace_back();
  packet.fields.back().name = "A";
  packet.fields.back().kind = FieldKind::kInt32;
  for (int i = 0; i < 3; ++i) AppendInserted(packet, StoredRecord{});
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(packet.params.size(), 1u);
  EXPECT_TRUE(packet.changed);
}


// --- Values bit for bit -----------------------------------------------------

// Binary bytes of a packet with a wide string "W" and a wide memo "M", both
// holding `units` (UTF-16LE, any units at all): written with placeholders
// of the same length, which are then overwritten.
std::string WideTextPacket(std::string_view units) {
  Packet packet;
  packet.fields = {testing::MakeField("W", FieldKind::kWideString, 40),
                   testing::MakeField("M", FieldKind::kWideMemo)};
  packet.fields[1].properties.push_back(MakeStringProperty("SUBTYPE", "WideText"));
  // Each Q is one byte here and one two-byte unit when written, so the placeholder has exactly the
  // length of the units and the stored lengths stay right after the swap. Two units give "QQ",
  // written as 51 00 51 00. The units must not be empty, because an empty placeholder would be
  // found at every position.
  const std::string placeholder(units.size() / 2, 'Q');
  packet.records.push_back({0, {placeholder, placeholder}});
  std::string bytes = testing::EncodedBinary(packet);
  const std::string wide_placeholder = Utf8ToUtf16Le(placeholder);
  int replaced = 0;
  for (size_t at = bytes.find(wide_placeholder); at != std::string::npos;
       at = bytes.find(wide_placeholder, at + units.size())) {
    bytes.replace(at, units.size(), units);
    ++replaced;
  }
  // One match for each field. Any other count would mean that the placeholder was missed or also
  // turned up elsewhere in the packet.
  EXPECT_EQ(replaced, 2);
  return bytes;
}

// Writes each unit low byte first, so 0xD83D becomes 3D D8.
std::string Units(std::initializer_list<char16_t> units) {
  std::string bytes;
  for (const char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// A surrogate without its partner has no valid UTF-8 form, so in memory it is kept as three bytes
// of its own: 0xD800 as ED A0 80. A proper pair becomes one four-byte character, while a reversed
// pair stays two separate surrogates. This keeps the cases distinct, so encoding can restore the
// same units.
TEST(BinaryCodecExact, WideTextKeepsEveryUnitThroughDecodeAndEncode) {
  struct Case {
    const char* label;
    std::string units;
    std::string text;  // in memory
  };
  // The literals are split before A and B because those letters are hex digits: joined to the text
  // before them, they would be read as part of the \x80 escape.
  const Case kCases[] = {
      {"lone high", Units({0xD800, 'A'}), "\xED\xA0\x80" "A"},
      {"lone low", Units({'A', 0xDC00, 'B'}), "A\xED\xB0\x80" "B"},
      {"reversed pair", Units({0xDC00, 0xD800}), "\xED\xB0\x80\xED\xA0\x80"},
      {"high at the end", Units({'A', 0xDBFF}), "A\xED\xAF\xBF"},
      {"valid pair", Units({0xD83D, 0xDE00}), "\U0001F600"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = WideTextPacket(c.units);
    const Packet packet = DecodedBinary(bytes);
    ASSERT_EQ(packet.records.size(), 1u);
    EXPECT_EQ(packet.records[0].values, (std::vector<Value>{c.text, c.text}));
    EXPECT_EQ(testing::Hex(testing::EncodedBinary(packet)), testing::Hex(bytes));
  }
}

// Works on bits because comparing doubles would not do: a NaN is unequal even to itself, and -0
// equals 0.
TEST(BinaryCodecExact, DoublesKeepTheirBitsNaNPayloadsIncluded) {
  const uint64_t kBits[] = {
      0x7ff0000000000001,  // signalling NaN
      0xfff8000000000123,  // negative quiet NaN with a payload
      0x7ff8000000000000,  // the plain NaN
      0x8000000000000000,  // -0
      0x0000000000000001,  // the smallest subnormal
  };
  for (const FieldKind kind : {FieldKind::kFloat, FieldKind::kMoney, FieldKind::kDateTime}) {
    for (const uint64_t bits : kBits) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + std::to_string(bits));
      Packet packet;
      packet.fields = {testing::MakeField("F", kind)};
      if (kind == FieldKind::kMoney) {
        // Money has the same framing as Float, 8 and 0x04, so it needs the SUBTYPE to be
        // recognised.
        packet.fields[0].properties.push_back(MakeStringProperty("SUBTYPE", "Money"));
      }
      packet.records.push_back({0, {std::bit_cast<double>(bits)}});
      const std::string bytes = testing::EncodedBinary(packet);
      ASSERT_GE(bytes.size(), 8u);
      std::string stored(8, '\0');
      // Builds the expected bytes lowest first: 0xfff8000000000123 is stored as 23 01 00 00 00 00
      // F8 FF. With one field and one record, the value is the last eight bytes of the packet.
      for (int i = 0; i < 8; ++i) stored[i] = static_cast<char>(bits >> (8 * i));
      EXPECT_EQ(bytes.substr(bytes.size() - 8), stored);
      const Packet back = DecodedBinary(bytes);
      ASSERT_EQ(back.records.size(), 1u);
      const Value value = back.records[0].values[0];
      const double* number = std::get_if<double>(&value);
      ASSERT_NE(number, nullptr);
      EXPECT_EQ(std::bit_cast<uint64_t>(*number), bits);
    }
  }
}


// --- The layouts of the engine's own files ----------------------------------

// The records of `packet` held by a store of its own, so that writing them
// goes through their values and not through the bytes they were read from.
Packet HeldByItsOwnStore(const Packet& packet) {
  Packet own = packet;
  own.records = RecordStore();
  for (size_t r = 0; r < packet.records.size(); ++r) own.records.push_back(packet.records[r]);
  return own;
}

TEST(BinaryEngineLayouts, FixedPointValuesArePackedDecimals) {
  const std::string bytes = TestDataBytes("binary/fixed-packed.cds");
  const Packet packet = DecodedBinary(bytes);
  ASSERT_EQ(packet.fields.size(), 1u);
  EXPECT_EQ(packet.fields[0].kind, FieldKind::kFixed);
  const std::vector<Value> expected = {int64_t{180000}, int64_t{0}, int64_t{1234567890},
                                       StoredNull{}, int64_t{25000}};
  ASSERT_EQ(packet.records.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(packet.records[r].values[0], expected[r]) << "record " << r;
  }
  std::string out;
  ASSERT_OK(EncodeBinary(packet, &out));
  EXPECT_EQ(out, bytes);
  // From the values, each is written with its precision and places after the
  // digits too, as all but one seen value is; the null keeps its flag 1.
  ASSERT_OK(EncodeBinary(HeldByItsOwnStore(packet), &out));
  ASSERT_EQ(out.size(), bytes.size());
  const size_t tail = bytes.size() - 6;
  EXPECT_EQ(out.substr(0, tail), bytes.substr(0, tail));
  EXPECT_EQ(out.substr(tail), "\x13\x04\0\0\0\0"s);
  EXPECT_EQ(bytes.substr(tail), "\0\0\0\0\0\0"s);
}

// What earlier versions of this program wrote for fixed-point fields (an
// 8-byte integer, size 8) still reads and writes back, so that such a file
// can be cleaned into a template of the engine's layout.
TEST(BinaryEngineLayouts, EightByteFixedPointOfEarlierVersionsStillReads) {
  Packet packet;
  FieldDef fixed;
  fixed.name = "Dano";
  fixed.kind = FieldKind::kFixed;
  fixed.size = 8;
  fixed.type_word = kCodeFixed;
  fixed.properties = {MakeIntProperty("DECIMALS", 2), MakeIntProperty("WIDTH", 32)};
  packet.fields = {fixed};
  AppendInserted(packet, {0, {int64_t{-64600}}});
  std::string out;
  ASSERT_OK(EncodeBinary(packet, &out));
  const Packet back = DecodedBinary(out);
  EXPECT_EQ((BinaryFraming{back.fields[0].size, back.fields[0].type_word}), (BinaryFraming{8, 5}));
  EXPECT_EQ(back.records[0].values[0], Value(int64_t{-64600}));
}

TEST(BinaryEngineLayouts, NestedRecordPartsAreFieldsOfTheirOwnWithoutPositions) {
  const std::string bytes = TestDataBytes("binary/nested-record.cds");
  const Packet packet = DecodedBinary(bytes);
  EXPECT_EQ(packet.binary_version, 2u);
  ASSERT_EQ(packet.fields.size(), 5u);
  EXPECT_EQ(packet.fields[1].kind, FieldKind::kNestedRecord);
  const std::vector<size_t> parts = {FieldDef::kNotAPart, FieldDef::kNotAPart, 1, 1,
                                     FieldDef::kNotAPart};
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(packet.fields[i].part_of, parts[i]);
  EXPECT_EQ(FieldPositions(packet), (std::vector<size_t>{0, 1, 4}));

  // Record 3 replaced record 1 and left out the memo its edit did not
  // change: it shows record 1's. Record 2's null memo is only null.
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{2, 1}));
  StoredRecord edited = packet.records[2];
  EXPECT_EQ(edited.values,
            (std::vector<Value>{int64_t{1}, Value{}, "Ana Maria"s, "Lima"s, Unchanged{}}));
  FillUnchanged(packet, ReplacedVersions(packet), 2, &edited.values);
  EXPECT_EQ(edited.values,
            (std::vector<Value>{int64_t{1}, Value{}, "Ana Maria"s, "Lima"s, "nota um"s}));
  EXPECT_EQ(packet.records[1].values, (std::vector<Value>{int64_t{2}, Value{}, "Rui"s,
                                                          StoredNull{}, Value{}}));

  // Written from its values, every flag comes back: 1, 2 for null and 2 for
  // unchanged; and the header keeps version 2, which a new packet with a
  // nested record takes too.
  std::string out;
  ASSERT_OK(EncodeBinary(HeldByItsOwnStore(packet), &out));
  EXPECT_EQ(out, bytes);
  Packet fresh = HeldByItsOwnStore(packet);
  fresh.binary_version = 0;
  ASSERT_OK(EncodeBinary(fresh, &out));
  EXPECT_EQ(out, bytes);
}

// A chain of edits that each leave a value out reaches back to the version
// that holds it; a chain that loops, or one that reaches no value, is null.
TEST(BinaryEngineLayouts, UnchangedValuesComeFromTheVersionThatHoldsThem) {
  Packet packet;
  packet.fields = {testing::MakeField("Foto", FieldKind::kGraphic)};
  packet.fields[0].properties.push_back(MakeStringProperty("SUBTYPE", "Graphics"));
  packet.records = {{kRowInserted | kRowSuperseded, {"png"s}},
                    {kRowModified | kRowSuperseded, {Unchanged{}}},
                    {kRowModified, {Unchanged{}}},
                    {kRowModified, {Unchanged{}}},
                    {kRowModified, {Unchanged{}}}};
  // 2 replaced 1, 3 replaced 2; 4 and 5 replace each other.
  SetChangeLog(packet, {1, 0, 4, 2, 1, 8, 3, 2, 8, 4, 5, 8, 5, 4, 8});
  const std::vector<uint32_t> replaced = ReplacedVersions(packet);
  struct Case {
    size_t record;
    Value shown;
  };
  for (const Case& c : {Case{2, "png"s}, Case{1, "png"s}, Case{3, Value{}}, Case{4, Value{}}}) {
    SCOPED_TRACE(c.record);
    std::vector<Value> values = packet.records[c.record].values;
    FillUnchanged(packet, replaced, c.record, &values);
    EXPECT_EQ(values[0], c.shown);
  }
}

}  // namespace
}  // namespace tambrel::packet
