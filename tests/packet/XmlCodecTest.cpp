/*
 * Checks the XML form of a packet in both directions: text decoded to exact field definitions,
 * params, row states and values, and packets encoded to exact text. Many tests are tables whose
 * rows are wrapped in a small document by XmlPacket, decoded, compared and then often encoded
 * again, so one row covers reader and writer. DecodedXml and EncodedXml serve the cases that are
 * expected to succeed, while DecodeXml is called directly where the failure, its reason and its
 * position are what is examined. Fields are also checked for the sizes, type words and property
 * bytes of the binary form, because the XML reader has to fill those in as well. The last part
 * builds packets in memory and demands that they survive write, read and write again unchanged.
 */
#include "packet/XmlCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "packet/Calendar.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "support/PacketAssertions.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using testing::MakeField;

using namespace std::string_literals;

using testing::DecodedXml;
using testing::EncodedXml;
using testing::ExpectSamePacket;
using testing::ExpectSameProperties;
using testing::ExpectSameValue;
using testing::FieldNames;
using testing::Hex;
using testing::ReadBytes;
using testing::Stamp;
using testing::XmlPacket;

const std::string kTestData = TAMBREL_TEST_DATA;

// ---------------------------------------------------------------------------
// A file that holds every kind, in the writer's own shape.

TEST(XmlGoldenTest, EveryKindReadsAsExpectedAndWritesBackByteForByte) {
  // The raw bytes are kept beside the decoded packet because the last check of the test compares
  // the writer's output with them.
  const std::string bytes = ReadBytes(kTestData + "/xml/every-kind.xml");
  const Packet packet = DecodedXml(bytes);

  // For the kinds that carry a length, size is the width of the length prefix and not of the
  // value: a string of WIDTH 300 has size 2, since 300 does not fit in one byte. For fixed bytes
  // it is the width itself, as with the 4 of Chave.
  struct FieldCase {
    const char* name;
    FieldKind kind;
    uint16_t size;
    uint16_t type_word;
    uint16_t attributes;
  };
  // The order is that of the fields in the fixture, and the position here doubles as the column
  // index in every record below: 0 is Id, 6 Peso, 8 Preco, 19 Itens. Inserting a field in the
  // middle shifts all those numbers. Chave and Varia are both kBytes and differ in framing only:
  // 0x0B for a fixed width, 0x4B for a length prefix.
  const FieldCase kFields[] = {
      {"Id", FieldKind::kInt32, 4, 0x01, kAttrReadOnly},
      {"Nivel", FieldKind::kInt16, 2, 0x01, 0},
      {"Grande", FieldKind::kInt64, 8, 0x01, 0},
      {"Porta", FieldKind::kUInt16, 2, 0x02, 0},
      {"Contagem", FieldKind::kUInt32, 4, 0x02, 0},
      {"Ativo", FieldKind::kBoolean, 2, 0x03, kAttrRequired},
      {"Peso", FieldKind::kFloat, 8, 0x04, 0},
      {"Valor", FieldKind::kMoney, 8, 0x04, 0},
      {"Preco", FieldKind::kFixed, 12, 0x05, 0},  // packed decimal
      {"Dia", FieldKind::kDate, 4, 0x06, 0},
      {"Hora", FieldKind::kTime, 4, 0x07, 0},
      {"Quando", FieldKind::kDateTime, 8, 0x08, 0},
      {"Nome", FieldKind::kString, 2, 0x49, kAttrHidden},  // WIDTH 300 needs a 2-byte prefix
      {"Titulo", FieldKind::kWideString, 1, 0x4A, 0},      // WIDTH 40 bytes: a 1-byte prefix
      {"Chave", FieldKind::kBytes, 4, 0x0B, 0},
      {"Dados", FieldKind::kBlob, 4, 0x4B, 0},
      {"Notas", FieldKind::kMemo, 4, 0x4B, 0},
      {"Foto", FieldKind::kGraphic, 4, 0x4B, 0},
      {"Texto", FieldKind::kWideMemo, 4, 0x4B, 0},
      {"Itens", FieldKind::kNestedTable, 0, 0x0E, kAttrLink},
      {"Varia", FieldKind::kBytes, 2, 0x4B, 0},
  };
  // Asserted rather than expected, because the loop indexes packet.fields by the table's positions
  // and a shorter list would be read past its end.
  ASSERT_EQ(packet.fields.size(), std::size(kFields));
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const FieldDef& field = packet.fields[i];
    SCOPED_TRACE(kFields[i].name);
    EXPECT_EQ(field.name, kFields[i].name);
    EXPECT_EQ(field.kind, kFields[i].kind);
    EXPECT_EQ(field.size, kFields[i].size);
    EXPECT_EQ(field.type_word, kFields[i].type_word);
    EXPECT_EQ(field.attributes, kFields[i].attributes);
  }
  // Decimals and width of the fixed field are not part of its size or type word, so they are read
  // through the helpers that look them up on the definition.
  EXPECT_EQ(FieldDecimals(packet.fields[8]), 2);
  EXPECT_EQ(FieldWidth(packet.fields[8]), 32);

  // The nested table proves three things at once: its child fields are read as definitions of
  // their own, an attribute the codec has no meaning for is kept as a name and value, and an
  // unknown child element is kept as XML text.
  const FieldDef& nested = packet.fields[19];
  EXPECT_EQ(FieldNames(nested.children), (std::vector<std::string>{"Qtd", "Item"}));
  EXPECT_EQ(nested.xml_extra_attributes,
            (std::vector<std::pair<std::string, std::string>>{{"ordem", "1"}}));
  EXPECT_EQ(nested.xml_extra_children, R"(<EXTRA a="1"><B/></EXTRA>)");

  // The log is a flat list read in threes: {1, 0, 4}, {2, 0, 4} and {3, 1, 8}. The last says that
  // record 3 was made from record 1 by a modification, 8 being kRowModified, which is why the
  // third row below is sparse.
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 1, 8}));
  EXPECT_EQ(AutoIncValue(packet), 4);
  EXPECT_TRUE(InsertsDisabled(packet));
  // The count guards the lookups at positions 3 and 4 that follow.
  ASSERT_EQ(packet.params.size(), 5u);
  EXPECT_EQ(PropertyInt(packet.params[3]), 1046);
  EXPECT_EQ(PropertyString(packet.params[4]), "Zé 名前");

  // The third state, 12, has the bit 8 of kRowModified set. That bit matters further down, where
  // fields absent from the row are told apart as unchanged or null.
  ASSERT_EQ(packet.records.size(), 3u);
  EXPECT_EQ(packet.records[0].state, 1);
  EXPECT_EQ(packet.records[1].state, 4);
  EXPECT_EQ(packet.records[2].state, 12);
  // Values at the high end of each kind. Preco is held as an integer scaled by its decimals, so it
  // can reach the int64 maximum; 3652059 is the day number of 31 December 9999 and 86399999 the
  // last millisecond of a day. The text with \x01 is split before the f because \x01f would be
  // read as one escape, and the s suffix keeps the bytes after a NUL.
  const std::vector<Value> kSecond = {
      int64_t{2},
      int64_t{32767},
      std::numeric_limits<int64_t>::max(),
      int64_t{65535},
      int64_t{4294967295},
      true,
      -1.7976931348623157e+308,
      1234.56,
      std::numeric_limits<int64_t>::max(),
      int64_t{3652059},
      int64_t{86399999},
      Stamp({9999, 12, 31}, 86399999),
      "a & b <c> \"d\" \r\n\t\\ e\x01"
      "f"s,
      "テスト"s,
      "\xDE\xAD\xBE\xEF"s,
      "\x00\x01\x02\xFF"s,
      "linha 1\r\nlinha 2"s,
      "\x89PNG"s,
      "Ｎｏ ✓"s,
      std::monostate{},
      "\xAB"s,
  };
  // Checked before the loop so that neither list is indexed beyond its end.
  ASSERT_EQ(packet.records[1].values.size(), kSecond.size());
  for (size_t i = 0; i < kSecond.size(); ++i) {
    SCOPED_TRACE(kFields[i].name);
    EXPECT_EQ(packet.records[1].values[i], kSecond[i]);
  }
  // The first row has every value at its low end, texts and bytes empty.
  EXPECT_EQ(packet.records[0].values[2], Value(std::numeric_limits<int64_t>::min()));
  // With two decimals, -64600 stands for -646.00.
  EXPECT_EQ(packet.records[0].values[8], Value(int64_t{-64600}));
  // The first day the calendar allows, at midnight.
  EXPECT_EQ(packet.records[0].values[11], Value(Stamp({1, 1, 1}, 0)));
  // An attribute that is present but empty gives an empty text, which must stay distinct from the
  // null of an absent attribute.
  EXPECT_EQ(packet.records[0].values[12], Value(""s));
  EXPECT_EQ(packet.records[0].values[20], Value(""s));
  // The third row, a version made by a modification, has Id and Peso only:
  // its blobs and memos are left as the edit found them, the rest is null.
  const StoredRecord third = packet.records[2];
  // Absence means two things in a modified row. For a blob kind it reads as unchanged, so that an
  // edit which did not touch a large value does not appear to have cleared it; for the other kinds
  // it reads as null. Index 0 is Id and 6 is Peso, the two that the row does carry.
  for (size_t i = 0; i < third.values.size(); ++i) {
    const Value& value = third.values[i];
    if (i == 0 || i == 6) {
      EXPECT_TRUE(HoldsValue(value)) << kFields[i].name;
    } else if (KindInfo(kFields[i].kind).is_blob) {
      EXPECT_TRUE(IsUnchanged(value)) << kFields[i].name;
    } else {
      EXPECT_TRUE(IsNull(value)) << kFields[i].name;
    }
  }
  // The smallest positive double. A parser that rounds subnormal numbers to zero would lose it
  // without any error.
  EXPECT_EQ(packet.records[2].values[6], Value(5e-324));

  // Whole-file equality holds because the fixture is already in the writer's own spelling; a file
  // with other attribute order or number spellings would decode equally well and come back
  // different.
  EXPECT_EQ(EncodedXml(packet), bytes);
}

// ---------------------------------------------------------------------------
// Field types and properties.

TEST(XmlFieldTypeTest, FieldtypeAndSubtypeGiveKindAndBinaryFraming) {
  // Only the declaration varies here; the documents have no rows, so size and type word must
  // follow from the FIELD attributes alone.
  struct Case {
    const char* attributes;  // of FIELD, after attrname
    FieldKind kind;
    uint16_t size;
    uint16_t type_word;
  };
  // The pairs show where a choice tips. WIDTH 255 still fits a one-byte length prefix and 256
  // needs two; for string.uni the width counts bytes, so 510 needs two as well. A bin.hex with
  // just a WIDTH is fixed bytes of that size, and without one it is bytes with a two-byte prefix.
  // A SUBTYPE outranks WIDTH, and the unrecognised Ole gives a plain blob, even with WIDTH 8.
  const Case kCases[] = {
      {R"(fieldtype="i2")", FieldKind::kInt16, 2, 0x01},
      {R"(fieldtype="i4")", FieldKind::kInt32, 4, 0x01},
      {R"(fieldtype="i4" SUBTYPE="Autoinc")", FieldKind::kInt32, 4, 0x01},
      {R"(fieldtype="i8")", FieldKind::kInt64, 8, 0x01},
      {R"(fieldtype="ui2")", FieldKind::kUInt16, 2, 0x02},
      {R"(fieldtype="ui4")", FieldKind::kUInt32, 4, 0x02},
      {R"(fieldtype="boolean")", FieldKind::kBoolean, 2, 0x03},
      {R"(fieldtype="r8")", FieldKind::kFloat, 8, 0x04},
      {R"(fieldtype="r8" SUBTYPE="Money")", FieldKind::kMoney, 8, 0x04},
      {R"(fieldtype="fixed" DECIMALS="2" WIDTH="32")", FieldKind::kFixed, 12, 0x05},
      {R"(fieldtype="date")", FieldKind::kDate, 4, 0x06},
      {R"(fieldtype="time")", FieldKind::kTime, 4, 0x07},
      {R"(fieldtype="dateTime")", FieldKind::kDateTime, 8, 0x08},
      {R"(fieldtype="string")", FieldKind::kString, 1, 0x49},
      {R"(fieldtype="string" WIDTH="255")", FieldKind::kString, 1, 0x49},
      {R"(fieldtype="string" WIDTH="256")", FieldKind::kString, 2, 0x49},
      {R"(fieldtype="string.uni" WIDTH="20")", FieldKind::kWideString, 1, 0x4A},
      {R"(fieldtype="string.uni" WIDTH="510")", FieldKind::kWideString, 2, 0x4A},
      {R"(fieldtype="bin.hex" WIDTH="16")", FieldKind::kBytes, 16, 0x0B},
      {R"(fieldtype="bin.hex")", FieldKind::kBytes, 2, 0x4B},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", FieldKind::kBlob, 4, 0x4B},
      {R"(fieldtype="bin.hex" SUBTYPE="Text")", FieldKind::kMemo, 4, 0x4B},
      {R"(fieldtype="bin.hex" SUBTYPE="Graphics")", FieldKind::kGraphic, 4, 0x4B},
      {R"(fieldtype="bin.hex" SUBTYPE="WideText")", FieldKind::kWideMemo, 4, 0x4B},
      {R"(fieldtype="bin.hex" SUBTYPE="Ole" WIDTH="8")", FieldKind::kBlob, 4, 0x4B},
      {R"(fieldtype="nested")", FieldKind::kNestedTable, 0, 0x0E},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attributes);
    const Packet packet =
        DecodedXml(XmlPacket(std::string(R"(<FIELD attrname="F" )") + c.attributes + "/>", ""));
    // Guards the uses of fields[0] below.
    ASSERT_EQ(packet.fields.size(), 1u);
    EXPECT_EQ(packet.fields[0].kind, c.kind);
    EXPECT_EQ(packet.fields[0].size, c.size);
    EXPECT_EQ(packet.fields[0].type_word, c.type_word);
  }
}

TEST(XmlPropertyTest, PropertiesAreFramedAsTheBinaryFormFramesThem) {
  // A case tests either a field property or a param, never both; whichever of the two strings is
  // empty tells which list to look at.
  struct Case {
    const char* field_attributes;  // empty: look at the params instead
    const char* params;
    Property expected;
  };
  // The bytes are little-endian: 300 is 0x012C and so 2C 01. Texts carry a two-byte length that
  // counts the closing NUL, so Autoinc has 8 and the empty text 1. CHANGE_LOG carries a four-byte
  // count and then that many four-byte numbers. Length and text are separate literals because the
  // A of Autoinc and the letters abc are hex digits and would be swallowed by the escape before
  // them.
  const Case kCases[] = {
      {R"(WIDTH="20")", "", {"WIDTH", 2, 0x0002, "\x14\x00"s}},
      {R"(WIDTH="300")", "", {"WIDTH", 2, 0x0002, "\x2C\x01"s}},
      {R"(DECIMALS="2")", "", {"DECIMALS", 2, 0x0002, "\x02\x00"s}},
      {R"(SUBTYPE="Autoinc")", "", {"SUBTYPE", 2, 0x0049, "\x08\x00"s + "Autoinc\x00"s}},
      {"",
       R"(CHANGE_LOG="1 0 4")",
       {"CHANGE_LOG", 4, 0x0082, "\x03\0\0\0\x01\0\0\0\0\0\0\0\x04\0\0\0"s}},
      {"", R"(CHANGE_LOG="")", {"CHANGE_LOG", 4, 0x0082, "\0\0\0\0"s}},
      {"", R"(AUTOINCVALUE="9")", {"AUTOINCVALUE", 4, 0x0001, "\x09\0\0\0"s}},
      {"", R"(AUTOINCVALUE="-2")", {"AUTOINCVALUE", 4, 0x0001, "\xFE\xFF\xFF\xFF"s}},
      {"", R"(DISABLE_INSERTS="true")", {"DISABLE_INSERTS", 2, 0x0003, "\x01\x00"s}},
      {"", R"(DISABLE_INSERTS="FALSE")", {"DISABLE_INSERTS", 2, 0x0003, "\x00\x00"s}},
      {"", R"(LCID="1046")", {"LCID", 4, 0x0001, "\x16\x04\0\0"s}},
      {"", R"(DONO="abc")", {"DONO", 2, 0x0049, "\x04\x00"s + "abc\x00"s}},
      {"", R"(DONO="")", {"DONO", 2, 0x0049, "\x01\x00\x00"s}},
      {"", R"(DONO="é")", {"DONO", 2, 0x0049, "\x02\x00\xE9\x00"s}},
      // No Windows-1252 byte for 名 (U+540D): kept whole as wide text.
      {"", R"(DONO="名")", {"DONO", 2, 0x004A, "\x04\x00\x0D\x54\x00\x00"s}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.field_attributes) + c.params);
    // A case without params leaves the whole PARAMS element out instead of giving an empty one.
    const std::string params = *c.params ? "<PARAMS "s + c.params + "/>" : "";
    const Packet packet = DecodedXml(XmlPacket(
        "<FIELD attrname=\"F\" fieldtype=\"string\" "s + c.field_attributes + "/>", "", params));
    ASSERT_EQ(packet.fields.size(), 1u);
    // The list is compared with exactly one property, so a reader that added a property of its
    // own, or kept fieldtype among them, would fail too.
    ExpectSameProperties(*c.field_attributes ? packet.fields[0].properties : packet.params,
                         {c.expected});
  }
}

TEST(XmlPropertyTest, PropertiesAndUnknownAttributesKeepTheirOrder) {
  // Known and unknown attributes are mixed on purpose, with fieldtype in the middle, so that a
  // reader relying on position would be caught.
  const Packet packet = DecodedXml(XmlPacket(
      R"(<FIELD attrname="F" SUBTYPE="Money" zeta="1" fieldtype="r8" WIDTH="9" alfa="2" DECIMALS="3"/>)",
      "", R"(<PARAMS LCID="1" X="a" CHANGE_LOG="" AUTOINCVALUE="5"/>)"));
  ASSERT_EQ(packet.fields.size(), 1u);
  std::vector<std::string> names;
  for (const Property& property : packet.fields[0].properties) names.push_back(property.name);
  EXPECT_EQ(names, (std::vector<std::string>{"SUBTYPE", "WIDTH", "DECIMALS"}));
  // The file has zeta before alfa, so the expected order is that of the file and not an
  // alphabetical one.
  EXPECT_EQ(packet.fields[0].xml_extra_attributes,
            (std::vector<std::pair<std::string, std::string>>{{"zeta", "1"}, {"alfa", "2"}}));
  names.clear();
  for (const Property& param : packet.params) names.push_back(param.name);
  // X has no special meaning to the codec yet stays in its place among the params: unlike on a
  // FIELD, an unknown name in PARAMS becomes an ordinary text property.
  EXPECT_EQ(names, (std::vector<std::string>{"LCID", "X", "CHANGE_LOG", "AUTOINCVALUE"}));
  // Written back: flags, then properties as stored, then the unknown ones.
  const std::string written = EncodedXml(packet);
  // The two groups that were mixed in the input come out one after the other. Order survives
  // within each group, but how the groups were interleaved does not.
  EXPECT_NE(
      written.find(
          R"(<FIELD attrname="F" fieldtype="r8" SUBTYPE="Money" WIDTH="9" DECIMALS="3" zeta="1" alfa="2"/>)"),
      std::string::npos)
      << written;
  EXPECT_NE(written.find(R"(<PARAMS LCID="1" X="a" CHANGE_LOG="" AUTOINCVALUE="5"/>)"),
            std::string::npos)
      << written;
}

// ---------------------------------------------------------------------------
// Values.

TEST(XmlValueTest, ValueTextsReadAndWriteBothWays) {
  // Text and written are separate because the reader accepts more spellings than the writer
  // produces; where they differ, the row pins the normal form.
  struct Case {
    const char* field;  // FIELD attributes after attrname="F"
    std::string text;   // as found in a file
    Value value;
    std::string written;  // as the writer writes it
  };
  // Fixed values are integers scaled by DECIMALS: 646 with two decimals is 64600, and 1.230 is
  // accepted because the digit to be dropped is zero. A time is hours, minutes, then seconds and
  // milliseconds run together, so 13:45:07123 is 49507 seconds and 123 ms, or 49507123. Days count
  // from 1 January of year 1 as day 1, which makes 29 February of year 4 day 1155 (3 times 365
  // plus 60). A double keeps its negative zero, but a fixed -0.00 is the integer 0 and loses the
  // sign.
  const Case kCases[] = {
      {R"(fieldtype="i2")", "-32768", int64_t{-32768}, "-32768"},
      {R"(fieldtype="i4")", "0012", int64_t{12}, "12"},
      {R"(fieldtype="i8")", "-9223372036854775808", std::numeric_limits<int64_t>::min(),
       "-9223372036854775808"},
      {R"(fieldtype="ui2")", "65535", int64_t{65535}, "65535"},
      {R"(fieldtype="ui4")", "4294967295", int64_t{4294967295}, "4294967295"},
      {R"(fieldtype="boolean")", "true", true, "TRUE"},
      {R"(fieldtype="boolean")", "False", false, "FALSE"},
      {R"(fieldtype="r8")", "0.1", 0.1, "0.1"},
      {R"(fieldtype="r8")", "1e2", 100.0, "100"},
      {R"(fieldtype="r8")", "-0", -0.0, "-0"},
      {R"(fieldtype="r8")", "0.30000000000000004", 0.30000000000000004, "0.30000000000000004"},
      {R"(fieldtype="r8")", "1.7976931348623157e308", 1.7976931348623157e308,
       "1.7976931348623157e+308"},
      {R"(fieldtype="r8" SUBTYPE="Money")", "646.5", 646.5, "646.5"},
      {R"(fieldtype="fixed" DECIMALS="2")", "646", int64_t{64600}, "646.00"},
      {R"(fieldtype="fixed" DECIMALS="2")", "-0.5", int64_t{-50}, "-0.50"},
      {R"(fieldtype="fixed" DECIMALS="2")", "1.230", int64_t{123}, "1.23"},
      {R"(fieldtype="fixed" DECIMALS="2")", "-0.00", int64_t{0}, "0.00"},
      {R"(fieldtype="fixed")", "42", int64_t{42}, "42"},
      {R"(fieldtype="fixed" DECIMALS="18")", "-9.223372036854775808",
       std::numeric_limits<int64_t>::min(), "-9.223372036854775808"},
      {R"(fieldtype="date")", "20010621", int64_t{730657}, "20010621"},
      {R"(fieldtype="date")", "00040229", int64_t{1155}, "00040229"},
      {R"(fieldtype="time")", "13:45:07123", int64_t{49507123}, "13:45:07123"},
      {R"(fieldtype="time")", "13:45:07", int64_t{49507000}, "13:45:07000"},
      {R"(fieldtype="dateTime")", "20010621T13:45:07123", Stamp({2001, 6, 21}, 49507123),
       "20010621T13:45:07123"},
      {R"(fieldtype="dateTime")", "20010621T00:00:00", Stamp({2001, 6, 21}, 0),
       "20010621T00:00:00000"},
      {R"(fieldtype="string")", "a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"s,
       "a&amp;b&lt;&gt;&quot;'"},
      {R"(fieldtype="string")", "&#013;&#010;&#009;&#092;", "\r\n\t\\"s, "&#013;&#010;&#009;\\"},
      {R"(fieldtype="string")", "&#x41;&#66;", "AB"s, "AB"},
      {R"(fieldtype="string")", "x&#1;y&#31;", "x\x01y\x1F"s, "x&#001;y&#031;"},
      {R"(fieldtype="string")", "&#xFFFF;", "\xEF\xBF\xBF"s, "&#65535;"},
      // White space written raw is normalised by XML itself.
      {R"(fieldtype="string")", "a\tb\r\nc", "a b c"s, "a b c"},
      {R"(fieldtype="string")", "", ""s, ""},
      {R"(fieldtype="string.uni" WIDTH="9")", "テスト", "テスト"s, "テスト"},
      {R"(fieldtype="bin.hex" WIDTH="2")", "0aFf", "\x0A\xFF"s, "0AFF"},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", "", ""s, ""},
      {R"(fieldtype="bin.hex" SUBTYPE="Text")", "linha&#010;", "linha\n"s, "linha&#010;"},
      {R"(fieldtype="bin.hex" SUBTYPE="WideText")", "😀", "😀"s, "😀"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    const std::string field = std::string(R"(<FIELD attrname="F" )") + c.field + "/>";
    // The text goes into the attribute as it stands, so references such as &#x41; reach the reader
    // unexpanded and must already be valid inside double quotes.
    const Packet packet = DecodedXml(XmlPacket(field, R"(<ROW F=")" + c.text + R"("/>)"));
    ASSERT_EQ(packet.records.size(), 1u);
    ExpectSameValue(packet.records[0].values[0], c.value);
    const std::string written = EncodedXml(packet);
    // The whole document is compared, not just the value, so the field declaration must come back
    // unchanged as well. For negative zero, the written sign confirms that it survived the read.
    EXPECT_EQ(written, XmlPacket(field, R"(<ROW F=")" + c.written + R"("/>)"));
  }
}

TEST(XmlValueTest, RowsAreReadByAttributeNameAndAbsenceIsNull) {
  const std::string fields =
      R"(<FIELD attrname="A" fieldtype="i4"/><FIELD attrname="B" fieldtype="string"/>)"
      R"(<FIELD attrname="C" fieldtype="boolean"/>)";
  // The first row lists its attributes in reverse of the declaration, with RowState last; values
  // must still land in the columns A, B, C. The later rows leave fields out, down to a row with
  // nothing at all.
  const Packet packet = DecodedXml(XmlPacket(
      fields, R"(<ROW C="TRUE" B="x" A="1" RowState="8"/><ROW B=""/><ROW/><ROW RowState="15"/>)"));
  ASSERT_EQ(packet.records.size(), 4u);
  EXPECT_EQ(packet.records[0].state, kRowModified);
  EXPECT_EQ(packet.records[0].values, (std::vector<Value>{int64_t{1}, "x"s, true}));
  EXPECT_EQ(packet.records[1].state, 0);
  // B is an empty text while its neighbours are null: the one attribute is there without content,
  // the others are not there.
  EXPECT_EQ(packet.records[1].values,
            (std::vector<Value>{std::monostate{}, ""s, std::monostate{}}));
  EXPECT_EQ(packet.records[2].values,
            (std::vector<Value>{std::monostate{}, std::monostate{}, std::monostate{}}));
  // 15 has all four state bits set and is the highest state the form can hold.
  EXPECT_EQ(packet.records[3].state, 15);
  // The writer has one fixed order, RowState first and then the fields as declared. It leaves out
  // null values and a state of 0, so the second and third rows carry no RowState.
  EXPECT_EQ(EncodedXml(packet),
            XmlPacket(fields, R"(<ROW RowState="8" A="1" B="x" C="TRUE"/><ROW B=""/><ROW/>)"
                              R"(<ROW RowState="15"/>)"));
}

// ---------------------------------------------------------------------------
// Encodings.

TEST(XmlEncodingTest, DeclarationAndBytesDecideHowTextIsRead) {
  // The @ marks where each case puts its value. It appears once in this text and must not appear
  // in a head, because the first one found is the one replaced.
  const std::string body = R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)"
                           R"(<FIELD attrname="N" fieldtype="string"/></FIELDS></METADATA>)"
                           R"(<ROWDATA><ROW N="@"/></ROWDATA></DATAPACKET>)";
  const auto with_value = [&](const std::string& head, const std::string& value) {
    std::string text = head + body;
    text.replace(text.find('@'), 1, value);
    return text;
  };
  // The bytes are a whole document, declaration included, since the choice of encoding depends on
  // both the head and the value.
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;  // the value of N
  };
  const std::string plain = R"(<?xml version="1.0" standalone="yes"?>  )";
  const std::string utf8 = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  )";
  // With no encoding declared, the bytes decide: the lone E9 is not valid UTF-8 and is read as
  // Windows-1252, whereas a UTF-8 José under the same head stays UTF-8. A declared encoding is
  // taken at its word, so C3 A9 under windows-1252 becomes the two characters Ã and ©.
  // Windows-1252 assigns nothing to 81, 8D, 8F, 90 and 9D, and they map to the code points of the
  // same number so that no byte is lost.
  const Case kCases[] = {
      {"no declaration, Windows-1252 byte", with_value("", "Jos\xE9"), "José"},
      {"plain declaration, Windows-1252 quotes", with_value(plain, "\x93x\x94 \x80"), "“x” €"},
      {"plain declaration, valid UTF-8", with_value(plain, "José"), "José"},
      {"UTF-8 declaration", with_value(utf8, "José"), "José"},
      {"byte-order mark and UTF-8 declaration", with_value("\xEF\xBB\xBF" + utf8, "José"), "José"},
      {"byte-order mark alone", with_value("\xEF\xBB\xBF", "José"), "José"},
      {"declared Windows-1252 is converted even when it looks like UTF-8",
       with_value(R"(<?xml version="1.0" encoding="windows-1252"?>)", "Jos\xC3\xA9"), "JosÃ©"},
      {"single quotes, Latin-1, white space first",
       with_value(" \r\n<?xml version='1.0' encoding = 'iso-8859-1' ?>", "Jos\xE9"), "José"},
      {"the five unassigned bytes survive", with_value("", "\x81\x8D\x8F\x90\x9D"),
       "\u0081\u008D\u008F\u0090\u009D"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Packet packet = DecodedXml(c.bytes);
    ASSERT_EQ(packet.records.size(), 1u);
    // Decoded text is UTF-8 whatever the file used, so one comparison serves every case.
    EXPECT_EQ(packet.records[0].values[0], Value(c.expected));
  }
}

// ---------------------------------------------------------------------------
// Broken files: each fixture has one defect.

TEST(XmlBrokenTest, NamedFixturesGiveReasonAndPosition) {
  // Line and column count from 1.
  struct Case {
    const char* file;
    const char* reason;
    int line;
    int column;
  };
  // A defect in a value is reported at the start of the element that holds it, while a defect in
  // the characters themselves, such as a NUL, a bad byte or a surrogate reference, is reported
  // where it stands. The limits sit one step past what is allowed: 19 decimals over 18, RowState
  // 16 over 15, 24:00 as a time of day. 20010230 has the right form and fails only because
  // February has no 30th day.
  const Case kCases[] = {
      {"not-well-formed", "not well-formed XML: Start-end tags mismatch", 12, 3},
      {"wrong-root", "root element is 'PACKET', not DATAPACKET", 2, 1},
      {"second-root", "a second root element 'DATAPACKET'", 11, 1},
      {"wrong-version", "unsupported packet Version '1.0'", 2, 1},
      {"missing-metadata", "DATAPACKET without METADATA", 2, 1},
      {"unexpected-element", "unexpected element 'INDEXES' in METADATA", 7, 1},
      {"text-in-rowdata", "ROWDATA may hold only ROW elements", 10, 3},
      {"bad-flag", "bad readonly 'yes' of field 'Id'", 5, 3},
      {"unknown-fieldtype", "unknown fieldtype 'decimal128' of field 'Preco'", 6, 3},
      {"missing-fieldtype", "no fieldtype of field 'Preco'", 6, 3},
      {"bad-width", "bad WIDTH '-20' of field 'Nome'", 6, 3},
      {"fixed-decimals-over-18", "DECIMALS 19 is over 18 of field 'Preco'", 6, 3},
      {"duplicate-field", "a second field named 'Id'", 7, 3},
      {"bad-integer", "bad i2 value '40000' for field 'Nivel'", 11, 3},
      {"bad-float", "bad r8 value '1,5' for field 'Peso'", 10, 3},
      {"bad-fixed", "bad fixed value '646.005' for field 'Preco'", 11, 3},
      {"bad-boolean", "bad boolean value 'yes' for field 'Ativo'", 10, 3},
      {"bad-date", "bad date value '20010230' for field 'Dia'", 11, 3},
      {"bad-time", "bad time value '24:00:00000' for field 'Hora'", 10, 3},
      {"bad-datetime", "bad dateTime value '20010621 13:45:07000' for field 'Quando'", 10, 3},
      {"odd-hex",
       "bad base64 value '0A1' for field 'Foto': 3 characters, not a whole number of groups of 4",
       10, 3},
      {"bad-hex-digit", "bad bin.hex value '0G' for field 'Chave'", 10, 3},
      {"unknown-field-in-row", "row value for unknown field 'Apelido'", 11, 3},
      {"duplicate-row-value", "value for field 'Id' twice in a row", 10, 3},
      {"bad-row-state", "bad RowState '16'", 10, 3},
      {"nested-value", "field 'Itens' is nested; its values are not supported", 10, 3},
      {"change-log-not-triplets", "CHANGE_LOG holds 5 numbers, not a multiple of 3", 7, 1},
      {"bad-change-log-entry", "bad CHANGE_LOG entry '-4'", 7, 1},
      {"surrogate-reference",
       "character reference '&#xD800;' to a surrogate, which is no character", 10, 22},
      {"unsupported-encoding", "unsupported encoding 'Shift_JIS'", 1, 31},
      // Columns count characters: テスト before the bad byte counts three.
      {"bad-utf8", "invalid UTF-8 in a file declared UTF-8", 11, 27},
      {"bom-then-bad-utf8", "invalid UTF-8 after a UTF-8 byte-order mark", 10, 24},
      {"nul-byte", "NUL character", 10, 22},
      {"bom-declared-1252", "a UTF-8 byte-order mark on a file declared 'windows-1252'", 1, 1},
  };
  for (const Case& c : kCases) {
    const std::string path = kTestData + "/broken/xml-" + c.file + ".xml";
    SCOPED_TRACE(path);
    Packet packet;
    packet.fields.resize(1);  // must come back empty
    packet.records.resize(1);
    // The result is inspected along with the packet: a refused read must hand over nothing, not
    // even the fields that were read before the defect.
    const DecodeResult result = DecodeXml(ReadBytes(path), &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.column, c.column);
    EXPECT_TRUE(packet.fields.empty());
    EXPECT_TRUE(packet.records.empty());
  }
}

// XML text has no surrogates: a reference to one is refused where it stands,
// in a value or in any attribute, never turned into some other character.
TEST(XmlBrokenTest, ReferencesToSurrogatesAreRefusedWhereTheyStand) {
  // The reference is listed apart from the rows so that the test can both build the expected
  // message and find the expected column from it.
  struct Case {
    std::string fields, rows;
    std::string reference;  // the first one, which is refused
  };
  const std::string field = R"(<FIELD attrname="S" fieldtype="string.uni"/>)";
  // The cases cover a low surrogate, a decimal spelling (55296 is 0xD800), lower-case hex digits,
  // and an unknown attribute of FIELD in a document without rows. In the third both references are
  // surrogates, and the message must name the first, spelled as in the file.
  const Case kCases[] = {
      {field, R"(<ROW S="&#xDC00;"/>)", "&#xDC00;"},
      {field, R"(<ROW S="x&#55296;"/>)", "&#55296;"},
      {field, R"(<ROW S="&#xdfff;&#xD800;"/>)", "&#xdfff;"},
      {R"(<FIELD attrname="S" fieldtype="string.uni" NOTA="&#xD83D;"/>)", "", "&#xD83D;"},
  };
  for (const Case& c : kCases) {
    const std::string bytes = XmlPacket(c.fields, c.rows);
    SCOPED_TRACE(bytes);
    Packet packet;
    const DecodeResult result = DecodeXml(bytes, &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason,
              "character reference '" + c.reference + "' to a surrogate, which is no character");
    EXPECT_EQ(result.line, 1);
    // A byte offset can serve as a column here because the document is a single line and all
    // before the reference is ASCII; adding 1 turns the offset into a column counted from 1.
    EXPECT_EQ(result.column, static_cast<int>(bytes.find(c.reference)) + 1);
    EXPECT_TRUE(packet.fields.empty());
  }
}

TEST(XmlBrokenTest, PositionsInAWindows1252FileCountItsCharacters) {
  // On the second line the first ROW takes 13 characters, two of them é, so the faulty ROW starts
  // at column 14. Counting after conversion to UTF-8, where each é is two bytes, would give 16.
  const std::string bytes =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"S\" fieldtype=\"string\"/>"
      "<FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA>\n"
      "<ROW S=\"\xE9\xE9\"/><ROW N=\"x\"/></ROWDATA></DATAPACKET>";
  Packet packet;
  const DecodeResult result = DecodeXml(bytes, &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.Describe(), "bad i4 value 'x' for field 'N' at line 2, column 14");
}

TEST(XmlBrokenTest, EveryKindOfLineBreakEndsALine) {
  for (const std::string line_break : {"\n", "\r\n", "\r"}) {
    // Shown in hex because the break characters would be invisible or garble the trace.
    SCOPED_TRACE(Hex(line_break));
    const std::string bytes = "<DATAPACKET Version=\"2.0\">" + line_break + "<METADATA><FIELDS>" +
                              line_break + line_break + "  <FIELD attrname=\"N\"/>" + line_break +
                              "</FIELDS></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
    Packet packet;
    const DecodeResult result = DecodeXml(bytes, &packet);
    EXPECT_EQ(result.Describe(), "no fieldtype of field 'N' at line 4, column 3");
  }
}

TEST(XmlBrokenTest, ValuesInMessagesAreCut) {
  // The message quotes the first 40 characters and adds three dots, so a value of any length
  // cannot blow up the error text.
  const std::string long_value(500, '9');
  Packet packet;
  const DecodeResult result = DecodeXml(
      XmlPacket(R"(<FIELD attrname="N" fieldtype="i4"/>)", R"(<ROW N=")" + long_value + R"("/>)"),
      &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "bad i4 value '" + std::string(40, '9') + "...' for field 'N'");
}

// ---------------------------------------------------------------------------
// Limits: hostile files stay cheap.

TEST(XmlLimitsTest, FieldsNestedTooDeepAreRefused) {
  // Forty levels against a limit of 32. All of them are closed again below, so the document is
  // well-formed and depth is the only thing left to refuse.
  std::string fields;
  for (int i = 0; i < 40; ++i) fields += R"(<FIELD attrname="N" fieldtype="nested"><FIELDS>)";
  for (int i = 0; i < 40; ++i) fields += "</FIELDS></FIELD>";
  Packet packet;
  const DecodeResult result = DecodeXml(XmlPacket(fields, ""), &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "fields nested more than 32 deep");
}

TEST(XmlLimitsTest, DeeplyNestedUnknownChildrenAreKeptWithoutRecursion) {
  // Depth in unknown elements is not limited as that of fields is, so the reader and the writer
  // must walk them without one stack frame per level; at this depth plain recursion could exhaust
  // the stack.
  constexpr int kDepth = 100'000;
  std::string extra;
  for (int i = 0; i < kDepth; ++i) extra += "<X>";
  for (int i = 0; i < kDepth; ++i) extra += "</X>";
  // The elements sit inside a FIELD, the place where unknown children are kept rather than
  // refused.
  const Packet packet =
      DecodedXml(XmlPacket(R"(<FIELD attrname="N" fieldtype="i4">)" + extra + "</FIELD>", ""));
  ASSERT_EQ(packet.fields.size(), 1u);
  // The innermost empty element comes back as <X/>.
  EXPECT_EQ(packet.fields[0].xml_extra_children.size(), extra.size() - 3);
  // The first text already has the short form of the innermost element, so from here on another
  // read and write must change nothing. It also takes the kept text through both directions a
  // second time.
  const std::string written = EncodedXml(packet);
  EXPECT_EQ(EncodedXml(DecodedXml(written)), written);
}

TEST(XmlLimitsTest, MoreCellsThanTheFileSizeAllowsAreRefused) {
  // 2,000 fields of a few bytes and empty rows of six bytes would ask for
  // cells out of all proportion to the file.
  std::string fields;
  // The number in each name keeps the fields distinct, as a repeated name would be refused for
  // another reason.
  for (int i = 0; i < 2000; ++i) {
    fields += R"(<FIELD attrname="f)" + std::to_string(i) + R"(" fieldtype="i4"/>)";
  }
  std::string rows;
  // 2,000 rows of 2,000 fields are 4,000,000 cells, asked for by a file of roughly 90 KB in which
  // the rows themselves take 12,000 bytes.
  for (int i = 0; i < 2000; ++i) rows += "<ROW/>";
  Packet packet;
  const DecodeResult result = DecodeXml(XmlPacket(fields, rows), &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "more rows than a file of this size can hold");
  // A realistic file of that shape with fewer rows is fine.
  rows.resize(6 * 100);
  // The cut to 600 bytes leaves 100 whole rows of six bytes each. They need 200,000 cells, which
  // the limit must still let through.
  EXPECT_DECODED(DecodeXml(XmlPacket(fields, rows), &packet));
  EXPECT_EQ(packet.records.size(), 100u);
}

// ---------------------------------------------------------------------------
// The writer.

TEST(XmlWriterTest, EmptyPacketHasTheExactShape) {
  // Pins details that other writers of XML might choose differently: two spaces between the
  // declaration and the root, no line break, FIELDS and ROWDATA as open and close tags even when
  // empty, and no PARAMS element.
  EXPECT_EQ(EncodedXml(Packet{}),
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET )"
            R"(Version="2.0"><METADATA><FIELDS></FIELDS></METADATA><ROWDATA></ROWDATA>)"
            R"(</DATAPACKET>)");
}


TEST(XmlWriterTest, DefinitionsBuiltInMemoryGetTheSubtypeOrWidthTheReaderNeeds) {
  Packet packet;
  // None of these definitions is given a SUBTYPE or WIDTH property here, as could happen in a
  // packet that was never read from XML.
  packet.fields = {MakeField("Memo", FieldKind::kMemo), MakeField("Valor", FieldKind::kMoney),
                   MakeField("Chave", FieldKind::kBytes)};
  // Size and type word are set by hand to make the bytes fixed; the writer has to derive WIDTH 4
  // from them.
  packet.fields[2].size = 4;
  packet.fields[2].type_word = 0x0B;  // fixed bytes, with no WIDTH property
  packet.records.push_back({0, {"a\r\nb"s, 1.5, "\x01\x02\x03\x04"s}});
  const std::string written = EncodedXml(packet);
  // Without the added attributes the text would be read differently: a bin.hex with neither
  // SUBTYPE nor WIDTH is bytes with a length prefix, and an r8 without Money is a plain float.
  EXPECT_EQ(written, XmlPacket(R"(<FIELD attrname="Memo" fieldtype="bin.hex" SUBTYPE="Text"/>)"
                               R"(<FIELD attrname="Valor" fieldtype="r8" SUBTYPE="Money"/>)"
                               R"(<FIELD attrname="Chave" fieldtype="bin.hex" WIDTH="4"/>)",
                               R"(<ROW Memo="a&#013;&#010;b" Valor="1.5" Chave="01020304"/>)"));
  // Reading the text again shows that the added attributes are enough to recover the kinds the
  // packet started with.
  const Packet reread = DecodedXml(written);
  ASSERT_EQ(reread.fields.size(), 3u);
  ASSERT_EQ(reread.records.size(), 1u);
  EXPECT_EQ(reread.fields[0].kind, FieldKind::kMemo);
  EXPECT_EQ(reread.fields[1].kind, FieldKind::kMoney);
  EXPECT_EQ(reread.fields[2].kind, FieldKind::kBytes);
  EXPECT_EQ(reread.records[0].values, packet.records[0].values);
}

TEST(XmlWriterTest, PropertiesWithoutATextFormAreLeftOut) {
  Packet packet;
  packet.fields = {MakeField("N", FieldKind::kInt32)};
  // A property of type 0x0004 is well framed but has no spelling as an XML attribute, so it is
  // dropped and the write still succeeds.
  const Property float_property{"ESCALA", 8, 0x0004, "\0\0\0\0\0\0\xF0\x3F"s};
  // The float stands first in the list, so the test also shows that leaving it out does not cost
  // the properties behind it.
  packet.fields[0].properties = {float_property, MakeIntProperty("ORDEM", -7),
                                 MakeBoolProperty("VISTO", true)};
  packet.params = {float_property};
  const std::string written = EncodedXml(packet);
  // No PARAMS element at all: one without attributes would not read back.
  EXPECT_EQ(written,
            XmlPacket(R"(<FIELD attrname="N" fieldtype="i4" ORDEM="-7" VISTO="TRUE"/>)", ""));
}

// XML has no way to carry a NUL, and cutting the text there would lose the
// rest of it without a word.
TEST(XmlWriterTest, TextHoldingANulIsRefusedNotCut) {
  Packet packet;
  packet.fields = {MakeField("N", FieldKind::kString)};
  // The s suffix is needed: a plain literal would end at the NUL and the value would be just ab.
  packet.records.push_back({0, {"ab\0cd"s}});
  // Filled beforehand so that the last check can tell a cleared output from one never touched.
  std::string out = "left over";
  const Status status = EncodeXml(packet, &out);
  EXPECT_FALSE(status.ok());
  // Both the record and the character are counted from 1: index 0 is record 1, and the NUL after
  // ab is character 3.
  EXPECT_EQ(status.message(),
            "record 1: field 'N' holds a NUL character (character 3), which XML cannot carry");
  EXPECT_TRUE(out.empty());
}

TEST(XmlWriterTest, RefusesWhatWouldNotReadBack) {
  struct Case {
    const char* what;
    // Changes a packet that is valid to begin with, so each case should bring in one defect and
    // leave the rest consistent.
    std::function<void(Packet&)> spoil;
    const char* message;
  };
  const Case kCases[] = {
      {"nested value",
       [](Packet& p) {
         p.fields.push_back(MakeField("Itens", FieldKind::kNestedTable));
         // The record is given a value for the new field too, so that the number of values is
         // right and the nested value is the only fault. A null in that place would be written
         // without complaint, as one of the round trips below shows.
         p.records.Edit(0, [](StoredRecord& r) { r.values = {int64_t{1}, "x"s}; });
       },
       "record 1: field 'Itens' is nested; its values are not supported"},
      {"wrong alternative", [](Packet& p) { p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "1"s; }); },
       "record 1: field 'N' holds a value of the wrong type"},
      {"i2 out of range",
       [](Packet& p) {
         // 40000 fits the int64 that holds every integer kind in memory, but not i2, which ends at
         // 32767. The writer must check against the declared kind.
         p.fields[0] = MakeField("N", FieldKind::kInt16);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = int64_t{40000}; });
       },
       "record 1: field 'N' holds 40000, out of range"},
      {"date out of range",
       [](Packet& p) {
         // Day numbers start at 1, so 0 is the day before the calendar begins.
         p.fields[0] = MakeField("N", FieldKind::kDate);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = int64_t{0}; });
       },
       "record 1: field 'N' holds day number 0, outside years 1..9999"},
      {"time out of range",
       [](Packet& p) {
         // A time runs from 0 to one millisecond less than a day, so the length of the day itself
         // is the first value refused.
         p.fields[0] = MakeField("N", FieldKind::kTime);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = kMillisecondsPerDay; });
       },
       "record 1: field 'N' holds 86400000 ms, not a time of day"},
      {"date-time not finite",
       [](Packet& p) {
         // Infinity is refused because no date can be made of it; a money field may hold it, as
         // the Extremes round trip does.
         p.fields[0] = MakeField("N", FieldKind::kDateTime);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = std::numeric_limits<double>::infinity(); });
       },
       "record 1: field 'N' holds inf, outside years 1..9999"},
      {"text not UTF-8",
       [](Packet& p) {
         // E9 opens a three-byte sequence in UTF-8 and nothing follows it.
         p.fields[0] = MakeField("N", FieldKind::kString);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "Jos\xE9"s; });
       },
       "record 1: field 'N' holds text that is not valid UTF-8"},
      {"lone surrogate in wide text",
       [](Packet& p) {
         // ED B0 80 is the surrogate U+DC00 in UTF-8's three-byte pattern. The literal is split
         // before the c, a hex digit that would otherwise join the escape. The position in the
         // message counts characters, a and b before it.
         p.fields[0] = MakeField("N", FieldKind::kWideString);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "ab\xED\xB0\x80" "c"s; });
       },
       "record 1: field 'N' holds an unpaired surrogate (character 3), which XML cannot carry"},
      {"lone surrogate in a wide memo",
       [](Packet& p) {
         // The surrogate U+D800 in the same pattern, here as the first character.
         p.fields[0] = MakeField("N", FieldKind::kWideMemo);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "\xED\xA0\x80"s; });
       },
       "record 1: field 'N' holds an unpaired surrogate (character 1), which XML cannot carry"},
      {"lone surrogate in a wide property",
       [](Packet& p) {
         // Wide properties hold UTF-16, not UTF-8. The length of 6 bytes covers z, the lone D800
         // and the closing zero, which makes the surrogate character 2. The param in the next case
         // holds a single unit, DFFF, with no closing zero.
         p.fields[0].properties.push_back({"NOTA", 2, 0x004A, "\x06\x00z\x00\x00\xD8\x00\x00"s});
       },
       "field 'N': 'NOTA' holds an unpaired surrogate (character 2), which XML cannot carry"},
      {"lone surrogate in a wide param",
       [](Packet& p) { p.params.push_back({"NOTA", 2, 0x004A, "\x02\x00\xFF\xDF"s}); },
       "PARAMS: 'NOTA' holds an unpaired surrogate (character 1), which XML cannot carry"},
      {"row state", [](Packet& p) { p.records.SetState(0, 16); },
       "record 1 has row state 16, which the XML form cannot hold"},
      {"values count",
       [](Packet& p) {
         // Values are matched to fields by position, so a count that differs leaves no way to tell
         // which field the extra one belongs to.
         p.records.Edit(0, [](StoredRecord& r) { r.values = {int64_t{1}, int64_t{2}}; });
       },
       "record 1 has 2 values for 1 fields"},
      {"name with a tab", [](Packet& p) { p.fields[0].name = "Nome\tCliente"; },
       "field 'Nome\tCliente': the name cannot be an XML attribute of a row"},
      {"name RowState", [](Packet& p) { p.fields[0].name = "RowState"; },
       "field 'RowState': the name cannot be an XML attribute of a row"},
      {"two fields of one name",
       [](Packet& p) { p.fields.push_back(MakeField("N", FieldKind::kInt32)); },
       "two fields named 'N'"},
      {"unset kind", [](Packet& p) { p.fields[0].kind = FieldKind::kUnset; },
       "field 'N' is of a kind the XML form cannot declare"},
      {"array kind", [](Packet& p) { p.fields[0].kind = FieldKind::kArray; },
       "field 'N' is of a kind the XML form cannot declare"},
      {"subtype against kind",
       [](Packet& p) {
         // The definition says memo while its SUBTYPE says Binary, which the reader would turn
         // into a blob. The value is replaced by a text so that it suits the memo and the
         // disagreement is all that is wrong.
         p.fields[0] = MakeField("N", FieldKind::kMemo);
         p.fields[0].properties.push_back(MakeStringProperty("SUBTYPE", "Binary"));
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "texto"s; });
       },
       "field 'N': its SUBTYPE does not agree with its kind"},
      {"malformed property",
       [](Packet& p) {
         // The property declares a two-byte number and carries a single byte.
         p.fields[0].properties.push_back({"WIDTH", 2, 0x0002, "\x14"s});
       },
       "field 'N': property 'WIDTH' is not framed as its type says"},
      {"property named like an attribute",
       [](Packet& p) { p.fields[0].properties.push_back(MakeIntProperty("fieldtype", 1)); },
       "field 'N': attribute 'fieldtype' twice"},
      {"extra attribute not a name",
       [](Packet& p) { p.fields[0].xml_extra_attributes.emplace_back("a b", "1"); },
       "field 'N': 'a b' is no XML name"},
      {"kept children not XML", [](Packet& p) { p.fields[0].xml_extra_children = "<A>"; },
       "field 'N': its kept child elements are not well-formed XML"},
      {"change log not triplets",
       [](Packet& p) {
         // SetChangeLog stores the two numbers as given; it is the writer that insists on whole
         // triplets.
         SetChangeLog(p, {1, 0});
       },
       "param 'CHANGE_LOG': CHANGE_LOG holds 2 numbers, not a multiple of 3"},
      {"LCID past int32",
       [](Packet& p) { p.params.push_back(MakeIntProperty("LCID", int64_t{1} << 40)); },
       "param 'LCID': bad LCID '1099511627776'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Packet packet;
    packet.fields = {MakeField("N", FieldKind::kInt32)};
    packet.records.push_back({0, {int64_t{1}}});
    // Runs after the record is added, since several of the cases edit record 0 or replace the
    // field that it belongs to.
    c.spoil(packet);
    testing::ExpectXmlWriterRefuses(packet, c.message);
  }
}

// ---------------------------------------------------------------------------
// Round trips of packets built in memory, as the reader builds them.

struct RoundTripCase {
  // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores only
  // and needs each name to be different.
  const char* name;
  // A function rather than a finished packet, so each packet is built when its test runs and not
  // while the program's globals are being set up.
  std::function<Packet()> build;
};

// Takes the field by value and returns it, so that a definition with an added property can be
// written inside an initializer list.
FieldDef WithProperty(FieldDef field, Property property) {
  field.properties.push_back(std::move(property));
  return field;
}

// DECIMALS tells where the point goes in the scaled integer: with 4 decimals, -12345678 is written
// as -1234.5678.
FieldDef Fixed(std::string name, int decimals) {
  return WithProperty(MakeField(std::move(name), FieldKind::kFixed),
                      MakeIntProperty("DECIMALS", decimals));
}

FieldDef Subtyped(std::string name, FieldKind kind, const char* subtype) {
  return WithProperty(MakeField(std::move(name), kind), MakeStringProperty("SUBTYPE", subtype));
}

// The order must match EveryKindValues entry by entry, as both are used by position. Kinds that
// share a fieldtype carry their SUBTYPE explicitly: the writer would add a missing one, and the
// packet read back would then have a property the original lacked. X has a width and is fixed
// bytes, V has none and gets a length prefix.
std::vector<FieldDef> EveryKind() {
  return {
      MakeField("I2", FieldKind::kInt16),
      Subtyped("I4", FieldKind::kInt32, "Autoinc"),
      MakeField("I8", FieldKind::kInt64),
      MakeField("U2", FieldKind::kUInt16),
      MakeField("U4", FieldKind::kUInt32),
      MakeField("B", FieldKind::kBoolean),
      MakeField("R8", FieldKind::kFloat),
      Subtyped("M", FieldKind::kMoney, "Money"),
      Fixed("F", 4),
      MakeField("D", FieldKind::kDate),
      MakeField("T", FieldKind::kTime),
      MakeField("DT", FieldKind::kDateTime),
      MakeField("S", FieldKind::kString, 30),
      MakeField("W", FieldKind::kWideString, 30),
      MakeField("X", FieldKind::kBytes, 3),
      Subtyped("BL", FieldKind::kBlob, "Binary"),
      Subtyped("ME", FieldKind::kMemo, "Text"),
      Subtyped("G", FieldKind::kGraphic, "Graphics"),
      Subtyped("WM", FieldKind::kWideMemo, "WideText"),
      MakeField("V", FieldKind::kBytes),
  };
}

// One value for each entry of EveryKind, in the same order. The value of U4, 2 to the power of 31,
// is just past a signed 32-bit number, and the one for X has exactly the three bytes its width
// calls for.
std::vector<Value> EveryKindValues() {
  return {int64_t{-7},
          int64_t{123456},
          -(int64_t{1} << 40),
          int64_t{65535},
          int64_t{1} << 31,
          false,
          -2.5e-10,
          19.99,
          int64_t{-12345678},
          int64_t{730657},
          int64_t{49507123},
          Stamp({1999, 12, 31}, 86399999),
          "Ação"s,
          "テスト"s,
          "\x00\xFF\x7F"s,
          "\x00\x01"s,
          "memo\r\n\tfim"s,
          "\x89PNG\r\n"s,
          "😀 wide"s,
          "\xCA\xFE"s};
}

const RoundTripCase kRoundTrips[] = {
    {"EveryKind",
     [] {
       Packet p;
       p.fields = EveryKind();
       p.records.push_back({0, EveryKindValues()});
       return p;
     }},
    {"Nulls",
     [] {
       Packet p;
       p.fields = EveryKind();
       // A default Value is null, so this row is written without any attribute.
       p.records.push_back({0, std::vector<Value>(p.fields.size())});
       std::vector<Value> some = EveryKindValues();
       // Nulls every second value, starting with the first, so that present and absent attributes
       // alternate and a value shifted by one column would show.
       for (size_t i = 0; i < some.size(); i += 2) some[i] = std::monostate{};
       p.records.push_back({0, some});
       return p;
     }},
    {"EmptyTextsAndBytes",
     [] {
       Packet p;
       p.fields = EveryKind();
       std::vector<Value> values = EveryKindValues();
       // Touches the text and byte kinds alone; numbers and dates keep their values. X becomes
       // empty as well, so fixed bytes may be shorter than their width.
       for (Value& value : values) {
         if (std::holds_alternative<std::string>(value)) value = ""s;
       }
       p.records.push_back({0, values});
       return p;
     }},
    {"Widths",
     [] {
       Packet p;
       // Widths on both sides of the step from a one-byte to a two-byte length prefix, and up to
       // 65535, the largest number two bytes can hold.
       p.fields = {MakeField("S1", FieldKind::kString, 1),
                   MakeField("S255", FieldKind::kString, 255),
                   MakeField("S256", FieldKind::kString, 256),
                   MakeField("S65535", FieldKind::kString, 65535),
                   MakeField("B1", FieldKind::kBytes, 1),
                   MakeField("B65535", FieldKind::kBytes, 65535),
                   MakeField("W0", FieldKind::kWideString, 0)};
       // Most values fill their field to the declared width; S65535 holds a single letter to show
       // that the width is a limit and not a length.
       p.records.push_back({0,
                            {"a"s, std::string(255, 'b'), std::string(256, 'c'), "d"s, "\x01"s,
                             std::string(65535, '\x5A'), ""s}});
       return p;
     }},
    {"FlagsAndUnknownAttributesAndChildren",
     [] {
       Packet p;
       FieldDef field = MakeField("N", FieldKind::kInt32);
       // All four flags together, so that one overwriting another would be noticed.
       field.attributes = kAttrHidden | kAttrReadOnly | kAttrRequired | kAttrLink;
       // The value contains an ampersand and quotes, which have to be escaped on the way out and
       // restored on the way in, though the codec knows nothing of the attribute's meaning.
       field.xml_extra_attributes = {{"ordem", "2"}, {"rotulo", "Nº & \"x\""}};
       // Kept as XML text and compared as text, so it has to be in the form the codec itself
       // produces, such as the short form for the empty element C.
       field.xml_extra_children = R"(<DICA texto="a&amp;b">t</DICA><C/>)";
       p.fields = {field};
       FieldDef nested = MakeField("Itens", FieldKind::kNestedTable);
       nested.children = {MakeField("Qtd", FieldKind::kInt32),
                          MakeField("Nome", FieldKind::kString, 5)};
       // An unknown attribute on a child of a nested table, which must be kept at the inner level
       // just as at the outer one.
       nested.children[1].xml_extra_attributes = {{"x", "y"}};
       p.fields.push_back(nested);
       // The nested field has to be null here, since the XML form refuses any value for it.
       p.records.push_back({0, {int64_t{1}, std::monostate{}}});
       return p;
     }},
    {"ChangeLogAndParams",
     [] {
       Packet p;
       p.fields = {Subtyped("Id", FieldKind::kInt32, "Autoinc")};
       p.params.push_back(MakeStringProperty("ANTES", "primeiro"));
       // Four triplets, with record 2 named in two of them. The log is a history in order, so a
       // repeated record number is allowed and must not be merged.
       SetChangeLog(p, {1, 0, 4, 2, 0, 4, 3, 1, 8, 2, 0, 2});
       p.params.push_back(MakeIntProperty("AUTOINCVALUE", 4));
       p.params.push_back(MakeBoolProperty("DISABLE_INSERTS", true));
       p.params.push_back(MakeIntProperty("LCID", 1046));
       p.params.push_back(MakeStringProperty("VAZIO", ""));
       // The states combine several bits and fit the log: record 3 came from record 1 by a
       // modification, so record 1 is superseded and record 3 modified.
       p.records = {{kRowSuperseded | kRowInserted, {int64_t{1}}},
                    {kRowInserted | kRowDeleted, {int64_t{2}}},
                    {kRowInserted | kRowModified, {int64_t{3}}}};
       return p;
     }},
    {"RowStates",
     [] {
       Packet p;
       p.fields = {MakeField("N", FieldKind::kInt32)};
       // Runs through every combination of the four state bits. The value repeats the state, which
       // makes a row that took its neighbour's state easy to spot.
       for (uint8_t state = 0; state <= 15; ++state) p.records.push_back({state, {int64_t{state}}});
       return p;
     }},
    {"Extremes",
     [] {
       Packet p;
       p.fields = EveryKind();
       // The edges that the kinds allow, low ends and high ends mixed across the two records. The
       // text for S holds U+007F and U+0080, the last one-byte and the first two-byte character of
       // UTF-8, and W holds U+10FFFF, the highest code point there is.
       p.records.push_back({0,
                            {int64_t{-32768},
                             int64_t{2147483647},
                             std::numeric_limits<int64_t>::min(),
                             int64_t{0},
                             int64_t{4294967295},
                             true,
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<int64_t>::max(),
                             int64_t{1},
                             int64_t{0},
                             Stamp({1, 1, 1}, 0),
                             "\x7F\xC2\x80"s,
                             "\U0010FFFF"s,
                             "\0\0\0"s,
                             ""s,
                             ""s,
                             ""s,
                             ""s,
                             ""s}});
       // The opposite edges. Negative zero and infinity are here because a text form can easily
       // lose the first and has no digits for the second; 3652059 and kMillisecondsPerDay - 1 are
       // the last day and the last time of day.
       p.records.push_back({0,
                            {int64_t{32767},
                             int64_t{-2147483647 - 1},
                             std::numeric_limits<int64_t>::max(),
                             int64_t{65535},
                             int64_t{0},
                             false,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<int64_t>::min(),
                             int64_t{3652059},
                             kMillisecondsPerDay - 1,
                             Stamp({9999, 12, 31}, 86399999),
                             ""s,
                             ""s,
                             "\xFF\xFF\xFF"s,
                             ""s,
                             ""s,
                             ""s,
                             ""s,
                             ""s}});
       return p;
     }},
    {"AwkwardText",
     [] {
       Packet p;
       p.fields = {MakeField("S", FieldKind::kString), Subtyped("M", FieldKind::kMemo, "Text")};
       // Control characters such as \x01 and the code points U+FFFE and U+FFFF are outside what
       // XML 1.0 allows in a document. The codec carries them as numeric references, and this
       // record holds the reader and the writer to the same convention.
       p.records.push_back({0, {"<&>\"' \x01\x08\x0B\x0C\x1F\x7F"s, "\xEF\xBF\xBE\xEF\xBF\xBF"s}});
       // An XML reader turns raw line breaks and tabs in an attribute into spaces, so these
       // survive only when written as references. Spaces at the ends must not be trimmed.
       p.records.push_back({0, {"  leading and trailing  "s, "\r\r\n\n\t \t"s}});
       // Text that looks like escapes already. Its ampersands must be escaped once more, or the
       // reader would turn the literal &#013; into a line break.
       p.records.push_back({0, {"]]> &amp; &#013;"s, "Ｎｏ 😀 ção"s}});
       return p;
     }},
};

class XmlRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(XmlRoundTripTest, WrittenPacketReadsBackTheSameAndWritesTheSameBytes) {
  const Packet original = GetParam().build();
  const std::string written = EncodedXml(original);
  ASSERT_FALSE(written.empty());
  // The writer puts no line break between elements, and one inside a value must appear as a
  // reference; a raw one would read back as a space.
  EXPECT_EQ(written.find('\n'), std::string::npos);
  const Packet reread = DecodedXml(written);
  // The form is set by the reader, so that it is known how the packet was stored.
  EXPECT_EQ(reread.form, PacketForm::kXml);
  ExpectSamePacket(reread, original);
  // Equal packets could still be spelled in two ways; this demands that what was read leads the
  // writer to the same bytes again.
  EXPECT_EQ(EncodedXml(reread), written);
}

INSTANTIATE_TEST_SUITE_P(Packets, XmlRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& param_info) {
                           // Names each instance after its case instead of a bare index, so a
                           // failure says which packet broke.
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace tambrel::packet
