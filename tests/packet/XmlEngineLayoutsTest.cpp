// The layouts real engine-written XML files show: base64 blobs, blobs left
// out of edited versions, fieldname with attrname, PARAM children as
// round-trip properties, field-number params, the other fieldtype keywords,
// date-only date-times, attribute bit 0x0010; and XmlFormLosses, what the
// XML form cannot carry of a binary packet.
//
// Rows are read two ways (straight from the text, or by the XML parser when
// the scanner is unsure): each reading case is run both ways, and both must
// give the same.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "packet/xml/XmlBase64.h"
#include "support/PacketAssertions.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

using testing::DecodedBinary;
using testing::DecodedXml;
using testing::EncodedBinary;
using testing::EncodedXml;
using testing::ExpectSamePacket;
using testing::ExpectSameProperties;
using testing::ExpectXmlWriterRefuses;
using testing::Stamp;
using testing::XmlPacket;

// A definition as a reader makes one: with the SUBTYPE its kind needs.
FieldDef Field(std::string name, FieldKind kind, std::optional<int64_t> width = std::nullopt) {
  FieldDef field = testing::MakeField(std::move(name), kind, width);
  // Blob and memo kinds share the keyword bin.hex and are told apart by SUBTYPE, which a reader
  // keeps as a property. Adding it here makes a built definition equal to a read one. Without it,
  // XmlFormLosses reports that the field gains a SUBTYPE, as the case of a blob without one shows
  // further down.
  if (!KindInfo(kind).subtype.empty()) {
    field.properties.push_back(MakeStringProperty("SUBTYPE", KindInfo(kind).subtype));
  }
  return field;
}

// The rows once as they are, which the row scanner reads, and once after a
// comment, which sends the document to the XML parser.
struct BothWays {
  std::string scanned, parsed;
};
// The comment follows the rows and carries no data, so the two texts describe the same packet and
// differ only in the reading path they take. Fields and params are the same in both.
BothWays BothReadings(std::string_view fields, std::string_view rows,
                      std::string_view params = "") {
  return {XmlPacket(fields, rows, params),
          XmlPacket(fields, std::string(rows) + "<!-- read by the parser -->", params)};
}

// Reads `fields` and `rows` both ways, checks that both give the same packet,
// and returns it.
Packet ReadBothWays(std::string_view fields, std::string_view rows, std::string_view params = "") {
  const BothWays texts = BothReadings(fields, rows, params);
  const Packet scanned = DecodedXml(texts.scanned);
  const Packet parsed = DecodedXml(texts.parsed);
  // Comparing the two packets here covers everything ExpectSamePacket looks at, so a caller need
  // only check the scanned one it gets back. A difference between the two paths fails in this
  // helper, whatever the caller then checks.
  ExpectSamePacket(parsed, scanned);
  return scanned;
}

// Both readings refuse with `reason`.
void ExpectBothRefuse(std::string_view fields, std::string_view rows, const std::string& reason) {
  const BothWays texts = BothReadings(fields, rows);
  // DecodeXml is called directly, since the refusal itself is under test. The reason must match to
  // the letter for both texts, so a wording changed in only one of the two reading paths fails
  // here.
  for (const std::string* text : {&texts.scanned, &texts.parsed}) {
    Packet packet;
    packet.fields.resize(1);  // must come back empty
    const DecodeResult result = DecodeXml(*text, &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, reason);
    EXPECT_TRUE(packet.fields.empty());
  }
}

// ---------------------------------------------------------------------------
// Base64.

TEST(XmlBase64Test, KnownVectorsBothWays) {
  // The test vectors of RFC 4648, section 10.
  const std::pair<std::string, std::string> kVectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\0\x01\x02\xFF"s, "AAEC/w=="},
      {"\xFB\xFF\xBF"s, "+/+/"},
  };
  for (const auto& [bytes, text] : kVectors) {
    SCOPED_TRACE(text);
    // The two functions treat their output differently: AppendBase64 adds after what the string
    // holds, so "kept " must survive, while DecodeBase64 replaces it, so "left over" must be gone.
    // The empty vector checks this too: the text stays "kept " and the decoded string becomes
    // empty.
    std::string written = "kept ";
    xml::AppendBase64(bytes, &written);
    EXPECT_EQ(written, "kept " + text);
    std::string read = "left over";
    EXPECT_EQ(xml::DecodeBase64(text, &read), "");
    EXPECT_EQ(read, bytes);
  }
}

// The byte string grows by one at the end of each turn, so turn n encodes exactly n bytes, from 0
// to 299. That passes through the three possible remainders of the last group, and the ASSERTs
// stop at the first length that fails.
TEST(XmlBase64Test, EveryLengthAndByteComesBack) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    const std::string text = [&] {
      std::string out;
      xml::AppendBase64(bytes, &out);
      return out;
    }();
    // Each started group of 3 bytes takes 4 characters, padding included. For 4 bytes this gives
    // (4 + 2) / 3 * 4 = 8 in whole-number division, for 3 bytes 4, and for none 0.
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4) << n;
    EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos);
    std::string read;
    ASSERT_EQ(xml::DecodeBase64(text, &read), "") << text;
    ASSERT_EQ(read, bytes) << n;
    // 89 is odd, so n * 89 + 7 modulo 256 takes 256 different values over 256 successive n. The
    // byte is pushed after the checks, so it is first encoded in the next turn.
    bytes.push_back(static_cast<char>(n * 89 + 7));  // every byte value by n = 256
  }
}

// White space may stand within a group of four, at either end, and between the last character and
// its padding. It is dropped before the characters are grouped, so each spelling in the list gives
// the same six bytes.
TEST(XmlBase64Test, WhiteSpaceAnywhereIsSkipped) {
  const char* const kTexts[] = {"Zm9vYmFy", "Zm9v\r\nYmFy", " Zm9v YmFy ", "Z\tm\n9\rv YmFy",
                                "Zm9vYmFy\n"};
  for (const char* text : kTexts) {
    std::string read;
    EXPECT_EQ(xml::DecodeBase64(text, &read), "") << text;
    EXPECT_EQ(read, "foobar") << text;
  }
  std::string read;
  EXPECT_EQ(xml::DecodeBase64("Zm8 =\n", &read), "");
  EXPECT_EQ(read, "fo");
}

TEST(XmlBase64Test, MalformedTextIsRefusedWithItsDefect) {
  // Positions count from 1, and the count of characters leaves out white space, so "Zm 9" has 3. A
  // character outside ASCII is quoted whole, as with 'é'. For leftover bits take "Zh==": 'h' is
  // 33, binary 100001, of which only the upper two bits belong to the single byte, and the lower
  // four, 0001, are not zero. In "Zm9=", '9' is 61, binary 111101, and its lowest two bits are 01,
  // where "Zm8=" has 00.
  const std::pair<const char*, const char*> kCases[] = {
      {"Zm9", "3 characters, not a whole number of groups of 4"},
      {"Zm9vY", "5 characters, not a whole number of groups of 4"},
      {"Zm 9", "3 characters, not a whole number of groups of 4"},
      {"Zm9v!A==", "character 5 ('!') is not base64"},
      {"Zm9v-_==", "character 5 ('-') is not base64"},  // the URL alphabet is another
      {"Zm9vé===", "character 5 ('é') is not base64"},
      {"Zm=v", "character 3 ('='): '=' pads only the end"},
      {"Zg==Zg==", "character 3 ('='): '=' pads only the end"},
      {"Z===", "character 2 ('='): more '=' than a group's padding"},
      {"====", "character 1 ('='): more '=' than a group's padding"},
      {"Zh==", "the last group has bits set that no byte holds"},
      {"Zm9=", "the last group has bits set that no byte holds"},
  };
  for (const auto& [text, reason] : kCases) {
    std::string read;
    EXPECT_EQ(xml::DecodeBase64(text, &read), reason) << text;
  }
}

// ---------------------------------------------------------------------------
// Values of the kinds and spellings the engine's files show.

TEST(XmlEngineValueTest, ReadBothWaysAndWrittenInTheWritersSpelling) {
  // Each case goes from text to value and from value to text. `written` differs from `text` where
  // the writer has one spelling for what a file may spell in several ways, such as a date alone,
  // lower-case hex digits or base64 with line breaks.
  struct Case {
    const char* field;  // FIELD attributes after attrname="F"
    std::string text;   // as found in a file
    Value value;
    std::string written;
  };
  // A fixed-point value is held as a whole number scaled by its DECIMALS: 646 with two places
  // becomes 64600 and is written 646.00. The time part counts milliseconds since midnight:
  // 13:45:07123 is (13 * 3600 + 45 * 60 + 7) * 1000 + 123 = 49507123. The Ole case shows that
  // WIDTH="1" does not limit a blob, as three bytes are read. Values with a zero byte need the s
  // suffix, since a plain literal would end at that byte.
  const Case kCases[] = {
      {R"(fieldtype="bin.hex" SUBTYPE="Graphics")", "iVBORw0KGgo=", "\x89PNG\r\n\x1A\n"s,
       "iVBORw0KGgo="},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", "AAEC/w==", "\0\x01\x02\xFF"s, "AAEC/w=="},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", "", ""s, ""},
      {R"(fieldtype="bin.hex" SUBTYPE="Ole" WIDTH="1")", "Zm9v", "foo"s, "Zm9v"},
      // Line breaks, raw (which XML makes spaces) or as references.
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", "Zm9v&#013;&#010;YmFy", "foobar"s, "Zm9vYmFy"},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", "Zm9v\r\n\tYmFy", "foobar"s, "Zm9vYmFy"},
      // Memos are text, fixed bytes hex digits.
      {R"(fieldtype="bin.hex" SUBTYPE="Text")", "Zm9v", "Zm9v"s, "Zm9v"},
      {R"(fieldtype="bin.hex" SUBTYPE="WideText")", "AAEC/w==", "AAEC/w=="s, "AAEC/w=="},
      {R"(fieldtype="bin.hex" WIDTH="2")", "0aff", "\x0A\xFF"s, "0AFF"},
      {R"(fieldtype="bin.hex")", "00", "\0"s, "00"},
      // Date-times at midnight may be the date alone.
      {R"(fieldtype="dateTime")", "20120801", Stamp({2012, 8, 1}, 0), "20120801T00:00:00000"},
      {R"(fieldtype="dateTime")", "00010101", Stamp({1, 1, 1}, 0), "00010101T00:00:00000"},
      {R"(fieldtype="SQLdateTime" SUBTYPE="Formatted")", "20120801", Stamp({2012, 8, 1}, 0),
       "20120801T00:00:00000"},
      {R"(fieldtype="SQLdateTime" SUBTYPE="Formatted")", "20120801T13:45:07123",
       Stamp({2012, 8, 1}, 49507123), "20120801T13:45:07123"},
      {R"(fieldtype="fixedFMT" DECIMALS="2" WIDTH="10")", "646", int64_t{64600}, "646.00"},
      {R"(fieldtype="i1")", "-128", int64_t{-128}, "-128"},
      {R"(fieldtype="i1")", "127", int64_t{127}, "127"},
      {R"(fieldtype="ui1")", "255", int64_t{255}, "255"},
      {R"(fieldtype="ui1")", "0", int64_t{0}, "0"},
      {R"(fieldtype="i8")", "9223372036854775807", int64_t{9223372036854775807},
       "9223372036854775807"},
      {R"(fieldtype="ui4")", "4294967295", int64_t{4294967295}, "4294967295"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    const std::string field = std::string(R"(<FIELD attrname="F" )") + c.field + "/>";
    const Packet packet = ReadBothWays(field, R"(<ROW F=")" + c.text + R"("/>)");
    ASSERT_EQ(packet.records.size(), 1u);
    EXPECT_EQ(packet.records[0].values[0], c.value);
    // The whole document is compared, so the FIELD declaration has to come back unchanged along
    // with the value. The SQLdateTime and fixedFMT cases depend on this, as their keyword must be
    // kept by the reader to be written again.
    EXPECT_EQ(EncodedXml(packet), XmlPacket(field, R"(<ROW F=")" + c.written + R"("/>)"));
  }
}

TEST(XmlEngineValueTest, BadValuesAreRefusedBothWaysWithTheirDefect) {
  struct Case {
    const char* field;
    const char* text;
    const char* reason;
  };
  // The same text can fail for different reasons: "0A1" is three characters of base64 for Graphics
  // but an odd number of hex digits for fixed bytes. Base64 messages add the defect after the
  // value, the others name only keyword, value and field. The integer cases lie one step outside
  // the range, 128 and -129 for i1, 256 and -1 for ui1. 20120230 has the right shape but is no day
  // of the calendar, and 1.005 has a digit that two DECIMALS cannot hold.
  const Case kCases[] = {
      {R"(fieldtype="bin.hex" SUBTYPE="Graphics")", "0A1",
       "bad base64 value '0A1' for field 'F': 3 characters, not a whole number of groups of 4"},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")",
       "Zm9v!A==", "bad base64 value 'Zm9v!A==' for field 'F': character 5 ('!') is not base64"},
      {R"(fieldtype="bin.hex" SUBTYPE="Ole")", "Zh==",
       "bad base64 value 'Zh==' for field 'F': the last group has bits set that no byte holds"},
      {R"(fieldtype="bin.hex" WIDTH="2")", "0A1", "bad bin.hex value '0A1' for field 'F'"},
      {R"(fieldtype="bin.hex" WIDTH="2")", "AAE=", "bad bin.hex value 'AAE=' for field 'F'"},
      {R"(fieldtype="dateTime")", "2012080", "bad dateTime value '2012080' for field 'F'"},
      {R"(fieldtype="dateTime")", "20120801T", "bad dateTime value '20120801T' for field 'F'"},
      {R"(fieldtype="dateTime")", "20120230", "bad dateTime value '20120230' for field 'F'"},
      {R"(fieldtype="SQLdateTime")", "x", "bad SQLdateTime value 'x' for field 'F'"},
      {R"(fieldtype="fixedFMT" DECIMALS="2")", "1.005", "bad fixedFMT value '1.005' for field 'F'"},
      {R"(fieldtype="i1")", "128", "bad i1 value '128' for field 'F'"},
      {R"(fieldtype="i1")", "-129", "bad i1 value '-129' for field 'F'"},
      {R"(fieldtype="ui1")", "256", "bad ui1 value '256' for field 'F'"},
      {R"(fieldtype="ui1")", "-1", "bad ui1 value '-1' for field 'F'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    ExpectBothRefuse(std::string(R"(<FIELD attrname="F" )") + c.field + "/>",
                     std::string(R"(<ROW F=")") + c.text + R"("/>)", c.reason);
  }
}

// ---------------------------------------------------------------------------
// Blobs and memos left out of edited versions.

const std::string kEditedFields =
    R"(<FIELD attrname="N" fieldtype="i4"/><FIELD attrname="S" fieldtype="string"/>)"
    R"(<FIELD attrname="M" fieldtype="bin.hex" SUBTYPE="Text"/>)"
    R"(<FIELD attrname="B" fieldtype="bin.hex" SUBTYPE="Binary"/>)"
    R"(<FIELD attrname="G" fieldtype="bin.hex" SUBTYPE="Graphics"/>)"
    R"(<FIELD attrname="W" fieldtype="bin.hex" SUBTYPE="WideText"/>)"
    R"(<FIELD attrname="X" fieldtype="bin.hex" WIDTH="2"/>)";

// Absence means two things, decided by the row's state and the field's kind together. In a row
// whose state has bit 8 set, an absent memo or blob reads as Unchanged, while an absent integer,
// string or fixed-bytes field reads as null. In the rows without that bit, every absent field is
// null.
TEST(XmlUnchangedTest, AnAbsentBlobOrMemoOfAnEditedVersionIsUnchanged) {
  const Value null = std::monostate{};
  const Value same = Unchanged{};
  struct Case {
    const char* row;
    std::vector<Value> values;  // N S M B G W X
  };
  // States 8, 9, 12 and 15 contain bit 8, while 4 and 5 do not, and a ROW without RowState behaves
  // like those. RowState may stand before or after the values, so the decision cannot be made
  // until the whole tag is read. An attribute that is present but empty is an empty value, neither
  // null nor Unchanged.
  const Case kCases[] = {
      {R"(<ROW RowState="8" N="1"/>)", {int64_t{1}, null, same, same, same, same, null}},
      {R"(<ROW N="1" RowState="12"/>)", {int64_t{1}, null, same, same, same, same, null}},
      {R"(<ROW RowState="9" M="m"/>)", {null, null, "m"s, same, same, same, null}},
      {R"(<ROW RowState="15" B="AA=="/>)", {null, null, same, "\0"s, same, same, null}},
      {R"(<ROW RowState="8" M="" B="" G="" W=""/>)", {null, null, ""s, ""s, ""s, ""s, null}},
      // Versions no edit made: absent is null.
      {R"(<ROW RowState="4" N="1"/>)", {int64_t{1}, null, null, null, null, null, null}},
      {R"(<ROW RowState="5"/>)", {null, null, null, null, null, null, null}},
      {R"(<ROW/>)", {null, null, null, null, null, null, null}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.row);
    const Packet packet = ReadBothWays(kEditedFields, c.row);
    ASSERT_EQ(packet.records.size(), 1u);
    EXPECT_EQ(packet.records[0].values, c.values);
  }
  // Each row on its own state: a value of one row does not leak into the next.
  const Packet packet = ReadBothWays(
      kEditedFields, R"(<ROW RowState="8"/><ROW RowState="4" M="x"/><ROW RowState="8" G="AA=="/>)");
  // Index 2 is M and index 4 is G. The middle row sets M to "x" and leaves G null because its
  // state is 4. The last row must then show M as Unchanged again, not as the "x" before it, and G
  // as a single zero byte.
  ASSERT_EQ(packet.records.size(), 3u);
  EXPECT_TRUE(IsUnchanged(packet.records[0].values[2]));
  EXPECT_EQ(packet.records[1].values[2], Value("x"s));
  EXPECT_TRUE(IsNull(packet.records[1].values[4]));
  EXPECT_TRUE(IsUnchanged(packet.records[2].values[2]));
  EXPECT_EQ(packet.records[2].values[4], Value("\0"s));
}

// The writer leaves an Unchanged value out only where reading gives Unchanged back: memos and
// blobs of a row with the modified state. Elsewhere it looks up the value in the version the
// change log says was replaced, and writes that, or nothing if it comes to null.
TEST(XmlUnchangedTest, WrittenAbsentWhereXmlHasThatSpellingElseAsWhatItStandsFor) {
  struct Case {
    const char* what;
    std::vector<StoredRecord> records;
    std::vector<uint32_t> log;
    const char* rows;
  };
  const Value same = Unchanged{};
  // The log holds triples of row number counted from 1, number of the row it replaced or 0, and
  // kind of change. So 1 0 4 2 1 8 says row 1 was inserted and row 2 replaces row 1. In the case
  // with two edits, N of row 3 is left out, and so is N of row 2, so the search goes on to row 1
  // and writes 1 in both. In the last case row 2 has state 4, where an absent blob would read as
  // null, so B is written in full from row 1.
  const Case kCases[] = {
      {"memo and blob of an edited version",
       {{kRowInserted | kRowSuperseded, {int64_t{1}, "a"s, "old"s, "\x01"s}},
        {kRowInserted | kRowModified, {int64_t{2}, "b"s, same, same}}},
       {1, 0, 4, 2, 1, 8},
       R"(<ROW RowState="5" N="1" S="a" M="old" B="AQ=="/><ROW RowState="12" N="2" S="b"/>)"},
      {"a string left out: the replaced version's value",
       {{kRowInserted | kRowSuperseded, {int64_t{1}, "a"s, "old"s, "\x01"s}},
        {kRowInserted | kRowModified, {int64_t{2}, same, "new"s, same}}},
       {1, 0, 4, 2, 1, 8},
       R"(<ROW RowState="5" N="1" S="a" M="old" B="AQ=="/>)"
       R"(<ROW RowState="12" N="2" S="a" M="new"/>)"},
      {"followed back through two edits",
       {{kRowInserted | kRowSuperseded, {int64_t{1}, "a"s, "m"s, std::monostate{}}},
        {kRowInserted | kRowModified | kRowSuperseded, {same, same, same, same}},
        {kRowInserted | kRowModified, {same, "c"s, same, same}}},
       {1, 0, 4, 2, 1, 8, 3, 2, 8},
       R"(<ROW RowState="5" N="1" S="a" M="m"/><ROW RowState="13" N="1" S="a"/>)"
       R"(<ROW RowState="12" N="1" S="c"/>)"},
      {"no version replaced: null",
       {{kRowModified, {int64_t{1}, same, same, "\x02"s}}},
       {},
       R"(<ROW RowState="8" N="1" B="Ag=="/>)"},
      {"a blob left out of a version no edit made",
       {{kRowInserted | kRowSuperseded, {int64_t{1}, "a"s, "m"s, "\x01"s}},
        {kRowInserted, {int64_t{2}, "b"s, "n"s, same}}},
       {1, 0, 4, 2, 1, 8},
       R"(<ROW RowState="5" N="1" S="a" M="m" B="AQ=="/><ROW RowState="4" N="2" S="b" M="n" B="AQ=="/>)"},
  };
  const std::string fields =
      R"(<FIELD attrname="N" fieldtype="i4"/><FIELD attrname="S" fieldtype="string"/>)"
      R"(<FIELD attrname="M" fieldtype="bin.hex" SUBTYPE="Text"/>)"
      R"(<FIELD attrname="B" fieldtype="bin.hex" SUBTYPE="Binary"/>)";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Packet packet;
    packet.fields = {Field("N", FieldKind::kInt32), Field("S", FieldKind::kString),
                     Field("M", FieldKind::kMemo), Field("B", FieldKind::kBlob)};
    for (const StoredRecord& record : c.records) packet.records.push_back(record);
    // A packet with an empty log gets no change log at all, and the expected text then has no
    // PARAMS element. That is the case where an Unchanged string has no replaced version to take
    // its value from.
    if (!c.log.empty()) SetChangeLog(packet, c.log);
    const std::string params = c.log.empty() ? "" : [&] {
      std::string text = R"(<PARAMS CHANGE_LOG=")";
      // The numbers are joined by single blanks with none at either end, giving for example "1 0 4
      // 2 1 8". The texts are compared exactly, so one blank more would fail.
      for (size_t i = 0; i < c.log.size(); ++i) text += (i ? " " : "") + std::to_string(c.log[i]);
      return text + R"("/>)";
    }();
    EXPECT_EQ(EncodedXml(packet), XmlPacket(fields, c.rows, params));
  }
}

// ---------------------------------------------------------------------------
// fieldname and attrname.

TEST(XmlFieldnameTest, ANameThatIsNoXmlNameComesWithTheAttrnameOfItsRows) {
  const std::string fields =
      R"(<FIELD attrname="CustomerID" fieldtype="i4"/>)"
      R"(<FIELD fieldname="SUM OF Quantity" attrname="SUM_OF_Quantity" fieldtype="r8"/>)"
      R"(<FIELD fieldname="Total" attrname="T" fieldtype="i4"/>)";
  const std::string rows = R"(<ROW CustomerID="12" SUM_OF_Quantity="5" T="7"/>)";
  const Packet packet = ReadBothWays(fields, rows);
  ASSERT_EQ(packet.fields.size(), 3u);
  // The field's name comes from fieldname when there is one and otherwise from attrname. In the
  // latter case xml_attrname stays empty, which tells the writer to declare a single name. "Total"
  // with attrname "T" shows that the pair is kept even where the name could have been an attribute
  // itself.
  EXPECT_EQ(packet.fields[0].name, "CustomerID");
  EXPECT_EQ(packet.fields[0].xml_attrname, "");
  EXPECT_EQ(packet.fields[1].name, "SUM OF Quantity");
  EXPECT_EQ(packet.fields[1].xml_attrname, "SUM_OF_Quantity");
  EXPECT_EQ(packet.fields[2].name, "Total");
  EXPECT_EQ(packet.fields[2].xml_attrname, "T");
  // fieldname is understood by the reader and so must not appear among the extra attributes it
  // keeps for writing back.
  EXPECT_TRUE(packet.fields[1].xml_extra_attributes.empty());
  ASSERT_EQ(packet.records.size(), 1u);
  EXPECT_EQ(packet.records[0].values, (std::vector<Value>{int64_t{12}, 5.0, int64_t{7}}));
  EXPECT_EQ(EncodedXml(packet), XmlPacket(fields, rows));
  // Written fieldname first, whatever order the file had.
  const Packet swapped =
      DecodedXml(XmlPacket(R"(<FIELD attrname="A_B" fieldname="A B" fieldtype="i4"/>)"));
  EXPECT_EQ(EncodedXml(swapped),
            XmlPacket(R"(<FIELD fieldname="A B" attrname="A_B" fieldtype="i4"/>)"));
}

TEST(XmlFieldnameTest, DeclarationsThatDoNotReadAreRefused) {
  struct Case {
    std::string fields, rows;
    const char* reason;
  };
  // Names and attrnames must each be unique on their own. "A B" and "A  B" are different names but
  // share the attrname A_B, so they are refused, and so is a plain field A_B beside them, since a
  // row attribute could then mean either. RowState is reserved because each row may carry its
  // state under it. A fieldname does not stand in for an attrname, which has to be there.
  const Case kCases[] = {
      {R"(<FIELD fieldname="" attrname="A" fieldtype="i4"/>)", "", "FIELD with an empty fieldname"},
      {R"(<FIELD fieldname="A B" attrname="A_B" fieldtype="i4"/>)"
       R"(<FIELD fieldname="A B" attrname="A_B2" fieldtype="i4"/>)",
       "", "a second field named 'A B'"},
      {R"(<FIELD fieldname="A B" attrname="A_B" fieldtype="i4"/>)"
       R"(<FIELD fieldname="A  B" attrname="A_B" fieldtype="i4"/>)",
       "", "a second field with attrname 'A_B'"},
      {R"(<FIELD attrname="A_B" fieldtype="i4"/><FIELD fieldname="A B" attrname="A_B" fieldtype="i4"/>)",
       "", "a second field with attrname 'A_B'"},
      {R"(<FIELD fieldname="Row State" attrname="RowState" fieldtype="i4"/>)", "",
       "attrname 'RowState' of field 'Row State' is taken by the row state"},
      {R"(<FIELD fieldname="A B" attrname="A B" fieldtype="i4"/>)", "",
       "attrname 'A B' of field 'A B' is not an XML name"},
      {R"(<FIELD fieldname="A" fieldtype="i4"/>)", "", "FIELD without attrname"},
      // Rows are keyed by attrname, not by the field's name.
      {R"(<FIELD fieldname="Total" attrname="T" fieldtype="i4"/>)", R"(<ROW Total="1"/>)",
       "row value for unknown field 'Total'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fields);
    ExpectBothRefuse(c.fields, c.rows, c.reason);
  }
}

TEST(XmlFieldnameTest, TheWriterDerivesTheAttrnameOfANameThatIsNoXmlName) {
  struct Case {
    FieldDef field;
    const char* declared;  // the FIELD's name attributes
    const char* row_attribute;
  };
  FieldDef with_attrname = Field("Quantity", FieldKind::kInt32);
  // Quantity could be a row attribute as it is, but a kept attrname takes precedence over the
  // field's own name, so the rows must use Q and the declaration must give both names.
  with_attrname.xml_attrname = "Q";
  // Only blanks are changed, each into one '_', so " x " becomes "_x_" and gains a legal first
  // character. Letters outside ASCII that XML allows in names stay, as in "Preço_Total". The
  // declaration then carries both names, except for "Plain", which needs no derived one.
  const Case kCases[] = {
      {Field("SUM OF Quantity", FieldKind::kInt32),
       R"(fieldname="SUM OF Quantity" attrname="SUM_OF_Quantity")", "SUM_OF_Quantity"},
      {Field("Preço Total", FieldKind::kInt32), R"(fieldname="Preço Total" attrname="Preço_Total")",
       "Preço_Total"},
      {Field(" x ", FieldKind::kInt32), R"(fieldname=" x " attrname="_x_")", "_x_"},
      {with_attrname, R"(fieldname="Quantity" attrname="Q")", "Q"},
      {Field("Plain", FieldKind::kInt32), R"(attrname="Plain")", "Plain"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field.name);
    Packet packet;
    packet.fields = {c.field};
    packet.records.push_back({0, {int64_t{3}}});
    const std::string written = EncodedXml(packet);
    EXPECT_EQ(written, XmlPacket(std::string("<FIELD ") + c.declared + R"( fieldtype="i4"/>)",
                                 std::string("<ROW ") + c.row_attribute + R"(="3"/>)"));
    // Reading the text back must give the original name with its blanks, which only fieldname
    // carries. Writing once more must give the same text, which shows that the derived attrname is
    // stable after one trip.
    const Packet reread = DecodedXml(written);
    ASSERT_EQ(reread.fields.size(), 1u);
    EXPECT_EQ(reread.fields[0].name, c.field.name);
    EXPECT_EQ(EncodedXml(reread), written);
  }
}

TEST(XmlFieldnameTest, TheWriterRefusesNamesNoRowAttributeCanCarry) {
  struct Case {
    const char* what;
    std::function<void(Packet&)> spoil;
    std::string message;
  };
  // Making blanks '_' does not help "1 Nome", as "1_Nome" still starts with a digit, and the
  // message quotes both. A tab is not turned into '_', so that message offers no derived name.
  // Clashes are reported for the later field, naming the earlier one, whether the attrname was
  // derived or kept.
  const Case kCases[] = {
      {"not an XML name with its blanks made '_'", [](Packet& p) { p.fields[0].name = "1 Nome"; },
       "field '1 Nome': the name cannot be an XML attribute of a row, nor can '1_Nome' made of it"},
      {"no blank to make '_'", [](Packet& p) { p.fields[0].name = "a\tb"; },
       "field 'a\tb': the name cannot be an XML attribute of a row"},
      {"a derived attrname taken by another field",
       [](Packet& p) {
         p.fields = {Field("A B", FieldKind::kInt32), Field("A_B", FieldKind::kInt32)};
         // The record must hold one value for each field, so it is widened together with the field
         // list. Otherwise the packet would have a second defect besides the clash this case is
         // meant to show.
         p.records.Edit(0, [](StoredRecord& r) { r.values = {int64_t{1}, int64_t{2}}; });
       },
       "field 'A_B': its attrname 'A_B' is that of field 'A B' too"},
      {"a kept attrname taken by another field",
       [](Packet& p) {
         p.fields = {Field("A", FieldKind::kInt32), Field("B", FieldKind::kInt32)};
         p.fields[1].xml_attrname = "A";
         p.records.Edit(0, [](StoredRecord& r) { r.values = {int64_t{1}, int64_t{2}}; });
       },
       "field 'B': its attrname 'A' is that of field 'A' too"},
      {"a kept attrname that is RowState", [](Packet& p) { p.fields[0].xml_attrname = "RowState"; },
       "field 'N': its attrname 'RowState' cannot be an XML attribute of a row"},
      {"a kept attrname that is no XML name", [](Packet& p) { p.fields[0].xml_attrname = "a b"; },
       "field 'N': its attrname 'a b' cannot be an XML attribute of a row"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Packet packet;
    packet.fields = {Field("N", FieldKind::kInt32)};
    packet.records.push_back({0, {int64_t{1}}});
    // The record is added first because some of the changes edit record 0. The packet is made anew
    // for each case, so no change carries over to the next.
    c.spoil(packet);
    ExpectXmlWriterRefuses(packet, c.message);
  }
}

// ---------------------------------------------------------------------------
// PARAM children: round-trip properties.

TEST(XmlRoundTripParamTest, KnownTypesReadAsPropertiesAndWriteBackAsRead) {
  struct Case {
    const char* param;
    Property expected;
  };
  // Expected properties are name, size, type word and raw bytes, with numbers little-endian. An i4
  // is four bytes, so -2147483648 is 00 00 00 80, and a boolean is a two-byte word. A string
  // begins with a two-byte length that counts its closing NUL: CUSTOMER.NAME has 13 characters and
  // so gets 0E 00. Text is Windows-1252, where é is the one byte E9, so "Zé & <x>" counts 8
  // characters and a NUL, 9 in all. The s suffix keeps the zero bytes in the literals.
  const Case kCases[] = {
      {R"(<PARAM Name="PROVFLAGS" Value="7" Type="i4" Roundtrip="True"/>)",
       {"PROVFLAGS", 4, 0x8001, "\x07\0\0\0"s}},
      {R"(<PARAM Name="P" Value="-2147483648" Type="i4" Roundtrip="True"/>)",
       {"P", 4, 0x8001, "\0\0\0\x80"s}},
      {R"(<PARAM Name="SERVER_CALC" Value="TRUE" Type="boolean" Roundtrip="True"/>)",
       {"SERVER_CALC", 2, 0x8003, "\x01\0"s}},
      {R"(<PARAM Name="SERVER_CALC" Value="FALSE" Type="boolean" Roundtrip="True"/>)",
       {"SERVER_CALC", 2, 0x8003, "\0\0"s}},
      {R"(<PARAM Name="ORIGIN" Value="CUSTOMER.NAME" Type="string" Roundtrip="True"/>)",
       {"ORIGIN", 2, 0x8049, "\x0E\0CUSTOMER.NAME\0"s}},
      {R"(<PARAM Name="ORIGIN" Value="" Type="string" Roundtrip="True"/>)",
       {"ORIGIN", 2, 0x8049, "\x01\0\0"s}},
      {R"(<PARAM Name="ORIGIN" Value="Zé &amp; &lt;x&gt;" Type="string" Roundtrip="True"/>)",
       {"ORIGIN", 2, 0x8049, "\x09\0Z\xE9 & <x>\0"s}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.param);
    const std::string fields =
        std::string(R"(<FIELD attrname="F" fieldtype="string" WIDTH="20">)") + c.param + "</FIELD>";
    const Packet packet = ReadBothWays(fields, "");
    ASSERT_EQ(packet.fields.size(), 1u);
    // WIDTH comes first because it is an attribute of the FIELD, while the PARAM is a child and is
    // added after it. The empty extra children checked next show that the PARAM became a property
    // and is not also kept as raw text, which would hold it twice.
    ExpectSameProperties(packet.fields[0].properties, {MakeIntProperty("WIDTH", 20), c.expected});
    EXPECT_EQ(packet.fields[0].xml_extra_children, "");
    EXPECT_EQ(EncodedXml(packet), XmlPacket(fields));
  }
  // Any order of attributes, Roundtrip in any case; written in the order
  // Name, Value, Type, Roundtrip.
  const Packet packet = DecodedXml(XmlPacket(
      R"(<FIELD attrname="F" fieldtype="i4"><PARAM Roundtrip="true" Type="i4" Value="07" Name="P"/></FIELD>)"));
  ASSERT_EQ(packet.fields.size(), 1u);
  // "07" is read as the number 7 and not kept as text, so the writer gives "7". Leading zeros are
  // one of the few things such a PARAM loses.
  ExpectSameProperties(packet.fields[0].properties, {{"P", 4, 0x8001, "\x07\0\0\0"s}});
  EXPECT_EQ(EncodedXml(packet),
            XmlPacket(R"(<FIELD attrname="F" fieldtype="i4">)"
                      R"(<PARAM Name="P" Value="7" Type="i4" Roundtrip="True"/></FIELD>)"));
}

TEST(XmlRoundTripParamTest, OtherParamsAreKeptAsWritten) {
  // Each text fails one condition for becoming a property: a Type with no known framing, Roundtrip
  // absent or False, an attribute too many, no Value, an empty Name, a child element, or text with
  // no single-byte form. Such a PARAM is no error. It is kept letter for letter and written back
  // in the same place.
  const char* const kParams[] = {
      R"(<PARAM Name="P" Value="1.5" Type="r8" Roundtrip="True"/>)",
      R"(<PARAM Name="P" Value="7" Type="i4"/>)",
      R"(<PARAM Name="P" Value="7" Type="i4" Roundtrip="False"/>)",
      R"(<PARAM Name="P" Value="7" Type="i4" Roundtrip="True" Extra="1"/>)",
      R"(<PARAM Name="P" Type="i4" Roundtrip="True"/>)",
      R"(<PARAM Name="" Value="7" Type="i4" Roundtrip="True"/>)",
      R"(<PARAM Name="P" Value="7" Type="i4" Roundtrip="True"><X/></PARAM>)",
      // No Windows-1252 byte for 名: the binary framing of such text is not known.
      R"(<PARAM Name="ORIGIN" Value="名" Type="string" Roundtrip="True"/>)",
  };
  for (const char* param : kParams) {
    SCOPED_TRACE(param);
    const std::string fields =
        std::string(R"(<FIELD attrname="F" fieldtype="i4">)") + param + "</FIELD>";
    const Packet packet = ReadBothWays(fields, "");
    ASSERT_EQ(packet.fields.size(), 1u);
    EXPECT_TRUE(packet.fields[0].properties.empty());
    EXPECT_EQ(packet.fields[0].xml_extra_children, param);
    EXPECT_EQ(EncodedXml(packet), XmlPacket(fields));
  }
}

TEST(XmlRoundTripParamTest, AValueItsTypeCannotHoldIsRefusedWhereItStands) {
  // A known Type with a Value it cannot hold is an error, where an unknown Type would only be kept
  // as text. 2147483648 is one more than the largest i4, and a boolean takes TRUE or FALSE, so
  // "yes" is refused.
  const std::pair<const char*, const char*> kCases[] = {
      {R"(<PARAM Name="P" Value="x" Type="i4" Roundtrip="True"/>)",
       "bad i4 Value 'x' of PARAM 'P' of field 'F'"},
      {R"(<PARAM Name="P" Value="2147483648" Type="i4" Roundtrip="True"/>)",
       "bad i4 Value '2147483648' of PARAM 'P' of field 'F'"},
      {R"(<PARAM Name="P" Value="yes" Type="boolean" Roundtrip="True"/>)",
       "bad boolean Value 'yes' of PARAM 'P' of field 'F'"},
  };
  for (const auto& [param, reason] : kCases) {
    SCOPED_TRACE(param);
    const std::string fields = R"(<FIELD attrname="F" fieldtype="i4">)"s + param + "</FIELD>";
    const std::string text = XmlPacket(fields);
    Packet packet;
    const DecodeResult result = DecodeXml(text, &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, reason);
    EXPECT_EQ(result.line, 1);
    // The refusal points to the start of the PARAM element and not to its Value. find counts from
    // 0 and columns count from 1, hence the + 1. This works because everything up to the element
    // stands on the first line of the text.
    EXPECT_EQ(result.column, static_cast<int>(text.find("<PARAM")) + 1);
  }
}

TEST(XmlRoundTripParamTest, TheWriterWritesKnownFramingsAndLeavesOutOrRefusesTheRest) {
  struct Case {
    const char* what;
    Property property;
    const char* children;  // nullptr: refused with `refusal`
    const char* refusal;
  };
  // Three outcomes are told apart. Bytes with a known framing are written: F9 FF FF FF is -7. A
  // framing that agrees with itself but has no known Type, such as an i4 of size 2 with two bytes,
  // is left out without complaint. Bytes that contradict their own framing, such as size 4 with
  // only two bytes, are refused, as are an empty name and text that goes on after a NUL, like "a",
  // NUL, "b" with length 3.
  const Case kCases[] = {
      {"i4",
       {"PROVFLAGS", 4, 0x8001, "\xF9\xFF\xFF\xFF"s},
       R"(<PARAM Name="PROVFLAGS" Value="-7" Type="i4" Roundtrip="True"/>)",
       nullptr},
      {"boolean",
       {"SERVER_CALC", 2, 0x8003, "\x01\0"s},
       R"(<PARAM Name="SERVER_CALC" Value="TRUE" Type="boolean" Roundtrip="True"/>)",
       nullptr},
      {"string",
       {"ORIGIN", 2, 0x8049, "\x05\0A&\"B\0"s},
       R"(<PARAM Name="ORIGIN" Value="A&amp;&quot;B" Type="string" Roundtrip="True"/>)",
       nullptr},
      {"a name to escape",
       {"<P>", 4, 0x8001, "\0\0\0\0"s},
       R"(<PARAM Name="&lt;P&gt;" Value="0" Type="i4" Roundtrip="True"/>)",
       nullptr},
      {"a framing no Type is known for",
       {"ESCALA", 8, 0x8004, "\0\0\0\0\0\0\xF0\x3F"s},
       "",
       nullptr},
      {"an i4 of 2 bytes", {"P", 2, 0x8001, "\x07\0"s}, "", nullptr},
      {"malformed",
       {"P", 4, 0x8001, "\x07\0"s},
       nullptr,
       "field 'F': property 'P' is not framed as its type says"},
      {"a string with text after a NUL",
       {"P", 2, 0x8049, "\x03\0a\0b"s},
       nullptr,
       "field 'F': property 'P' holds text after a NUL character, which XML cannot carry"},
      {"no name",
       {"", 4, 0x8001, "\0\0\0\0"s},
       nullptr,
       "field 'F': a round-trip property without a name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Packet packet;
    packet.fields = {Field("F", FieldKind::kInt32)};
    packet.fields[0].properties.push_back(c.property);
    if (c.children == nullptr) {
      ExpectXmlWriterRefuses(packet, c.refusal);
      continue;
    }
    // An empty children text means the property is left out, and the FIELD must then be written as
    // an empty element and not as a start and end tag with nothing between them.
    const std::string field =
        *c.children ? R"(<FIELD attrname="F" fieldtype="i4">)"s + c.children + "</FIELD>"
                    : R"(<FIELD attrname="F" fieldtype="i4"/>)"s;
    EXPECT_EQ(EncodedXml(packet), XmlPacket(field));
  }
}

TEST(XmlRoundTripParamTest, BinaryThroughXmlAndBackKeepsTheBytes) {
  Packet built;
  built.fields = {Field("Id", FieldKind::kInt32), Field("Nome", FieldKind::kString, 30)};
  // SUBTYPE stands before the round-trip property on purpose. From XML the attributes of a FIELD
  // come back before its PARAM children, so the other order would change the bytes, which the
  // losses case with a round-trip property first shows.
  built.fields[0].properties.push_back(MakeStringProperty("SUBTYPE", "Autoinc"));
  built.fields[0].properties.push_back({"PROVFLAGS", 4, 0x8001, "\x07\0\0\0"s});
  built.fields[1].properties.push_back({"SERVER_CALC", 2, 0x8003, "\x01\0"s});
  built.fields[1].properties.push_back({"ORIGIN", 2, 0x8049, "\x0C\0PEDIDO.NOME\0"s});
  built.records.push_back({kRowInserted, {int64_t{1}, "um"s}});
  SetChangeLog(built, {1, 0, 4});
  const std::string binary = EncodedBinary(built);
  // The comparison starts from the packet read from the binary bytes and not from the built one,
  // so both sides have been through a reader. The last checks then tie the two claims together:
  // the bytes are identical, and XmlFormLosses reports nothing for the same packet.
  const Packet from_binary = DecodedBinary(binary);
  const Packet through_xml = DecodedXml(EncodedXml(from_binary));
  ASSERT_EQ(through_xml.fields.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ExpectSameProperties(through_xml.fields[i].properties, from_binary.fields[i].properties);
  }
  EXPECT_EQ(testing::Hex(EncodedBinary(through_xml)), testing::Hex(binary));
  EXPECT_TRUE(XmlFormLosses(from_binary).empty());
}

// ---------------------------------------------------------------------------
// Params of field numbers.

TEST(XmlFieldNumbersTest, ReadAsArraysOfU32AndWrittenAsTheNumbersHeld) {
  struct Case {
    const char* params;
    Property expected;
  };
  // The bytes are a four-byte count and then the elements, four bytes each, both little-endian. So
  // 16386, which is 0x4002, becomes a count of 1 followed by 02 40 00 00, and an empty attribute
  // is a count of 0 with nothing after it. Extra blanks around and between the numbers are
  // ignored, and the largest value taken is 4294967295.
  const Case kCases[] = {
      {R"(DEFAULT_ORDER="16386")", {"DEFAULT_ORDER", 4, 0x0082, "\x01\0\0\0\x02\x40\0\0"s}},
      {R"(PRIMARY_KEY="1")", {"PRIMARY_KEY", 4, 0x0082, "\x01\0\0\0\x01\0\0\0"s}},
      {R"(UNIQUE_KEY="1 3")", {"UNIQUE_KEY", 4, 0x0082, "\x02\0\0\0\x01\0\0\0\x03\0\0\0"s}},
      {R"(DEFAULT_ORDER="")", {"DEFAULT_ORDER", 4, 0x0082, "\0\0\0\0"s}},
      {R"(UNIQUE_KEY=" 4294967295  2 ")",
       {"UNIQUE_KEY", 4, 0x0082, "\x02\0\0\0\xFF\xFF\xFF\xFF\x02\0\0\0"s}},
  };
  const std::string field = R"(<FIELD attrname="N" fieldtype="i4"/>)";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.params);
    const Packet packet = ReadBothWays(field, "", "<PARAMS "s + c.params + "/>");
    ExpectSameProperties(packet.params, {c.expected});
  }
  // Written as the numbers held, whatever the width of the elements.
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt32)};
  // The size of such a property is the width of one element, while the count stays four bytes.
  // Here 02 00 00 00 is followed by 01 00 and 02 40, which gives "1 16386". The width itself
  // cannot be seen in the text, and XmlFormLosses reports it for that reason.
  packet.params = {{"DEFAULT_ORDER", 2, 0x0082, "\x02\0\0\0\x01\0\x02\x40"s},
                   {"PRIMARY_KEY", 4, 0x0082, "\x01\0\0\0\x02\0\0\0"s},
                   {"UNIQUE_KEY", 2, 0x0082, "\0\0\0\0"s}};
  EXPECT_EQ(
      EncodedXml(packet),
      XmlPacket(field, "", R"(<PARAMS DEFAULT_ORDER="1 16386" PRIMARY_KEY="2" UNIQUE_KEY=""/>)"));
}

TEST(XmlFieldNumbersTest, EntriesThatAreNoFieldNumbersAreRefused) {
  // The message quotes only the entry that fails: with "1 4294967296" the 1 is fine and the second
  // number is one too large for 32 bits. Signs and names are refused in the same way.
  const std::pair<const char*, const char*> kCases[] = {
      {R"(PRIMARY_KEY="Name")", "bad PRIMARY_KEY entry 'Name'"},
      {R"(DEFAULT_ORDER="-1")", "bad DEFAULT_ORDER entry '-1'"},
      {R"(UNIQUE_KEY="1 4294967296")", "bad UNIQUE_KEY entry '4294967296'"},
  };
  for (const auto& [params, reason] : kCases) {
    SCOPED_TRACE(params);
    Packet packet;
    const DecodeResult result = DecodeXml(
        XmlPacket(R"(<FIELD attrname="N" fieldtype="i4"/>)", "", "<PARAMS "s + params + "/>"),
        &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, reason);
  }
}

// ---------------------------------------------------------------------------
// fieldtype keywords, and what has no XML form.

TEST(XmlFieldtypeKeywordTest, EachKeywordGivesItsKindAndIsWrittenBack) {
  struct Case {
    const char* attributes;  // after attrname="F"
    FieldKind kind;
    const char* kept_keyword;  // xml_fieldtype
    uint16_t size, type_word;
  };
  // xml_fieldtype stays empty when the keyword is the one the writer would choose for the kind by
  // itself. SQLdateTime and fixedFMT are read as a kind that has another keyword, so they are
  // remembered, and without that the file would come back with a different fieldtype. Signed
  // integers have type word 1 and unsigned ones 2, with the size telling the widths apart.
  const Case kCases[] = {
      {R"(fieldtype="i1")", FieldKind::kInt8, "", 1, 0x01},
      {R"(fieldtype="ui1")", FieldKind::kUInt8, "", 1, 0x02},
      {R"(fieldtype="i8")", FieldKind::kInt64, "", 8, 0x01},
      {R"(fieldtype="ui4")", FieldKind::kUInt32, "", 4, 0x02},
      {R"(fieldtype="SQLdateTime" SUBTYPE="Formatted")", FieldKind::kDateTime, "SQLdateTime", 8,
       0x08},
      {R"(fieldtype="SQLdateTime")", FieldKind::kDateTime, "SQLdateTime", 8, 0x08},
      {R"(fieldtype="fixedFMT" DECIMALS="4" WIDTH="19")", FieldKind::kFixed, "fixedFMT", 12, 0x05},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attributes);
    const std::string fields = std::string(R"(<FIELD attrname="F" )") + c.attributes + "/>";
    const Packet packet = DecodedXml(XmlPacket(fields));
    ASSERT_EQ(packet.fields.size(), 1u);
    EXPECT_EQ(packet.fields[0].kind, c.kind);
    EXPECT_EQ(packet.fields[0].xml_fieldtype, c.kept_keyword);
    EXPECT_EQ(packet.fields[0].size, c.size);
    EXPECT_EQ(packet.fields[0].type_word, c.type_word);
    EXPECT_EQ(EncodedXml(packet), XmlPacket(fields));
  }
}

TEST(XmlFieldtypeKeywordTest, WhatHasNoXmlFormIsRefusedNamingTheField) {
  struct Case {
    const char* what;
    std::function<void(Packet&)> spoil;
    const char* message;
  };
  // The kind cases and the part cases fail because no FIELD can declare them. The last two concern
  // the kept keyword, which is held to two rules: it must be one that reads as another keyword's
  // kind, so i4 is refused even on an integer field, and it must fit the field's kind, so
  // SQLdateTime is refused there.
  const Case kCases[] = {
      {"kind 27",
       [](Packet& p) {
         p.fields[0] = testing::MakeField("Cor", FieldKind::kKind27);
         p.records.Edit(0, [](StoredRecord& r) { r.values[0] = "\x01\x02\x03\x04"s; });
       },
       "field 'Cor' is of a kind the XML form cannot declare"},
      {"a nested record",
       [](Packet& p) { p.fields[0] = testing::MakeField("Nome", FieldKind::kNestedRecord); },
       "field 'Nome' is of a kind the XML form cannot declare"},
      {"a part of a nested record",
       [](Packet& p) {
         // The container goes in front, with size 1 for its one part, and the part points to it by
         // index 0. The record gets a null for the container and keeps the part's value, so it
         // still has one value per field. The writer stops at the container and names that, before
         // it comes to the part.
         p.fields.insert(p.fields.begin(), testing::MakeField("Nome", FieldKind::kNestedRecord));
         p.fields[0].size = 1;
         p.fields[1].part_of = 0;
         p.records.Edit(0, [](StoredRecord& r) { r.values = {std::monostate{}, int64_t{1}}; });
       },
       "field 'Nome' is of a kind the XML form cannot declare"},
      {"a part, listed on its own", [](Packet& p) { p.fields[0].part_of = 0; },
       "field 'N' is a part of a nested record or an array, which the XML form cannot declare"},
      {"a kept fieldtype that reads as its own kind",
       [](Packet& p) { p.fields[0].xml_fieldtype = "i4"; },
       "field 'N': fieldtype 'i4' is not one read as the kind of another"},
      {"a kept fieldtype of another kind",
       [](Packet& p) { p.fields[0].xml_fieldtype = "SQLdateTime"; },
       "field 'N': its fieldtype 'SQLdateTime' does not agree with its kind"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Packet packet;
    packet.fields = {Field("N", FieldKind::kInt32)};
    packet.records.push_back({0, {int64_t{1}}});
    c.spoil(packet);
    ExpectXmlWriterRefuses(packet, c.message);
  }
}

// The engine's XML of a table whose binary form sets attribute bit 0x0010 on
// every field leaves the bit out.
TEST(XmlAttributeBitsTest, Bit0x0010IsLeftOutAndOtherUnknownBitsRefused) {
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt32)};
  packet.fields[0].attributes = 0x0010 | kAttrReadOnly;
  EXPECT_EQ(EncodedXml(packet),
            XmlPacket(R"(<FIELD attrname="N" fieldtype="i4" readonly="true"/>)"));
  // 0x0030 is 0x0010 and 0x0020 together. The message names only 32, the bit that is refused,
  // since 0x0010 is dropped without an error.
  packet.fields[0].attributes = 0x0030;
  ExpectXmlWriterRefuses(packet, "field 'N' has attribute bits 32, which the XML form cannot hold");
}

// ---------------------------------------------------------------------------
// XmlFormLosses.

struct LossCase {
  const char* what;
  std::function<void(Packet&)> change;
  std::vector<std::string> losses;
  // Whether the binary bytes change through XML, when the binary writer
  // takes the packet.
  bool bytes_change;
};

// Each change is applied to the packet that the test below builds: fields N, S, B and L, one
// inserted row and its log entry. The losses are the exact messages in order. bytes_change is
// given apart from them because the two need not agree: a null blob in an edited version is a loss
// although the bytes stay the same.
std::vector<LossCase> LossCases() {
  return {
      {"nothing lost", [](Packet&) {}, {}, false},
      {"a blob left out of an edited version",
       [](Packet& p) {
         // An edited version takes three steps that belong together: add the new row, mark row 0
         // as superseded, and set a log whose second triple says that row 2 replaces row 1. The
         // later cases with an edited version repeat them. The blob here is Unchanged, which XML
         // can express by leaving it out, so nothing is lost.
         p.records.push_back({kRowInserted | kRowModified, {int64_t{2}, "b"s, Unchanged{}, false}});
         p.records.SetState(0, kRowInserted | kRowSuperseded);
         SetChangeLog(p, {1, 0, 4, 2, 1, 8});
       },
       {},
       false},
      {"stored nulls",
       [](Packet& p) {
         // The row holds two StoredNull values and one ordinary null, and only the first two are
         // counted, since the ordinary one already has the flag that comes back from XML.
         p.records.push_back({0, {int64_t{2}, StoredNull{}, StoredNull{}, std::monostate{}}});
       },
       {"2 nulls stored with null flag 1: the XML form has one null, which the binary form stores "
        "with flag 2"},
       true},
      {"attribute bit 0x0010",
       [](Packet& p) {
         for (FieldDef& field : p.fields) field.attributes |= 0x0010;
       },
       {"attribute bit 0x0010 of 4 fields ('N', 'S', 'B', 'L'): the XML form leaves it out"},
       true},
      {"field numbers of 2 bytes",
       [](Packet& p) {
         p.params.push_back({"DEFAULT_ORDER", 2, 0x0082, "\x01\0\0\0\x01\0"s});
       },
       {"dataset: property 'DEFAULT_ORDER' holds elements of 2 bytes; read back from XML they are "
        "of 4"},
       true},
      {"a property with no text",
       [](Packet& p) {
         p.fields[0].properties.push_back({"ESCALA", 8, 0x0004, "\0\0\0\0\0\0\xF0\x3F"s});
       },
       {"field 'N': property 'ESCALA' (size 8, type 0x0004) has no XML form and is left out"},
       true},
      {"a round-trip property of an unknown framing",
       [](Packet& p) {
         p.fields[0].properties.push_back({"P", 1, 0x8001, "\x07"s});
       },
       {"field 'N': property 'P' (size 1, type 0x8001) has no XML form and is left out"},
       true},
      {"a boolean stored as 2",
       [](Packet& p) {
         // XML says only TRUE or FALSE, so the word 02 00 is read as true and comes back as 01 00.
         p.params.push_back({"DISABLE_INSERTS", 2, 0x0003, "\x02\0"s});
       },
       {"dataset: property 'DISABLE_INSERTS' (size 2, type 0x0003, bytes 0200) comes back from XML "
        "as size 2, type 0x0003, bytes 0100"},
       true},
      {"an unsigned param, which XML reads back as text",
       [](Packet& p) {
         // The number is written as the text "5", and nothing in XML says that it was a number. It
         // comes back as a string: length 2 for the digit and its NUL, then 35 00.
         p.params.push_back({"ORDEM", 2, 0x0002, "\x05\0"s});
       },
       {"dataset: property 'ORDEM' (size 2, type 0x0002, bytes 0500) comes back from XML as size "
        "2, "
        "type 0x0049, bytes 02003500"},
       true},
      {"a round-trip property first",
       [](Packet& p) {
         // The property goes in front of WIDTH, which field S has as a plain property. XML keeps
         // the one as a child and the other as an attribute, so they are read back with WIDTH
         // first and only the order differs.
         p.fields[1].properties.insert(p.fields[1].properties.begin(),
                                       {"PROVFLAGS", 4, 0x8001, "\x07\0\0\0"s});
       },
       {"field 'S': its properties come back from XML in another order"},
       true},
      {"a string framed with a prefix WIDTH does not need",
       [](Packet& p) { p.fields[1].size = 2; },
       {"field 'S' (size 2, type 0x0049) comes back from XML as size 1, type 0x0049"},
       true},
      {"a blob without its SUBTYPE",
       [](Packet& p) { p.fields[2].properties.clear(); },
       {"field 'B': read back from XML it gains property 'SUBTYPE' (size 2, type 0x0049, bytes "
        "070042696E61727900)"},
       true},
      {"a string left out of an edited version",
       [](Packet& p) {
         // S is left out, but XML cannot show that for a string, so it is written as "a", the
         // value of the version replaced. Read back it is an ordinary value, and the binary form
         // then stores it in full.
         p.records.push_back({kRowInserted | kRowModified, {int64_t{2}, Unchanged{}, "x"s, true}});
         p.records.SetState(0, kRowInserted | kRowSuperseded);
         SetChangeLog(p, {1, 0, 4, 2, 1, 8});
       },
       {"1 value left out as unchanged (field 'S'): the XML form leaves out only blobs and memos "
        "of edited versions, so they are written in full"},
       true},
      {"a null blob in an edited version",
       [](Packet& p) {
         // Writing leaves the null blob out, and reading an absent blob in a row with the modified
         // state gives Unchanged. The reader of the dataset would then see the two bytes of the
         // first version where there had been a null.
         p.records.push_back(
             {kRowInserted | kRowModified, {int64_t{2}, "b"s, std::monostate{}, true}});
         p.records.SetState(0, kRowInserted | kRowSuperseded);
         SetChangeLog(p, {1, 0, 4, 2, 1, 8});
       },
       {"1 null of blobs or memos in edited versions (field 'B'): the XML form leaves them out, "
        "and "
        "read back they are unchanged, showing the value of the version replaced"},
       false},  // the binary form stores both with flag 2; what the dataset shows changes
      {"header version 2 without nested fields",
       [](Packet& p) { p.binary_version = 2; },
       {"binary header version 2: a packet read from XML is written with version 1 unless it has "
        "a nested record, an array or a field of kind 27, and this one has none"},
       true},
      {"kind 27",
       [](Packet& p) {
         // The new field needs a value in the existing row as well. The header version is set to 2
         // because a field of this kind calls for it, so the only loss reported is the declaration
         // and not the version.
         p.fields.push_back(testing::MakeField("Cor", FieldKind::kKind27));
         p.binary_version = 2;
         p.records.Edit(0, [](StoredRecord& r) { r.values.push_back("\0\0\0\0"s); });
       },
       {"the XML form cannot declare it: field 'Cor' is of a kind the XML form cannot declare"},
       true},
  };
}

class XmlFormLossesTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(XmlFormLossesTest, NamesEachCauseAndNoneWhereTheBytesSurvive) {
  const LossCase& c = GetParam();
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt32), Field("S", FieldKind::kString, 20),
                   Field("B", FieldKind::kBlob), Field("L", FieldKind::kBoolean)};
  packet.records.push_back({kRowInserted, {int64_t{1}, "a"s, "\x01\x02"s, true}});
  SetChangeLog(packet, {1, 0, 4});
  c.change(packet);
  EXPECT_EQ(XmlFormLosses(packet), c.losses);

  std::string binary;
  // Some packets may be refused by the binary writer, and then there are no bytes to compare. The
  // check of the loss messages has already run by this point, so the case still counts.
  if (!EncodeBinary(packet, &binary).ok()) return;  // no binary bytes to keep
  std::string xml;
  // A packet that XML cannot declare has no way back to its bytes, so this counts as a change and
  // ends the case. The field of kind 27 takes this path.
  if (!EncodeXml(packet, &xml).ok()) {
    EXPECT_TRUE(c.bytes_change);
    return;
  }
  std::string again;
  const Packet back = DecodedXml(xml);
  // A packet that can no longer be written as binary after the trip counts as changed, just as
  // different bytes do.
  const bool same = EncodeBinary(back, &again).ok() && again == binary;
  EXPECT_EQ(!same, c.bytes_change);
}

INSTANTIATE_TEST_SUITE_P(XmlCauses, XmlFormLossesTest, ::testing::ValuesIn(LossCases()),
                         [](const ::testing::TestParamInfo<LossCase>& param_info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and '_' in these names and
                           // wants each to be unique in the suite, so two descriptions must not
                           // become equal once their other characters are replaced. "attribute bit
                           // 0x0010" gives attribute_bit_0x0010. The cast matters because isalnum
                           // is undefined for a negative char.
                           for (const char c : std::string(param_info.param.what)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Values a binary file spells otherwise than the writer: the values come
// back from XML, in the writer's spelling, so the bytes change, and each is
// named. `at` is where the record's spelling sits, counted from the end.
TEST(XmlFormLossesSpellingTest, SpellingsTheWriterDoesNotUseAreNamed) {
  struct Case {
    const char* what;
    FieldDef field;
    Value value;
    std::string stored;  // the spelling put in place of the writer's
    size_t from_end;     // where the writer's spelling starts, from the end
    size_t replaced;     // and how many of its bytes the other takes the place of
    std::string loss;
  };
  // The definition is completed by hand with the size and type word that a fixedFMT field of WIDTH
  // 19 and DECIMALS 4 gets when read from XML. With four places, the value 180000 below stands for
  // 18.0000.
  FieldDef fixed = Field("F", FieldKind::kFixed);
  fixed.properties = {MakeIntProperty("WIDTH", 19), MakeIntProperty("DECIMALS", 4)};
  fixed.size = 12;
  fixed.type_word = 0x0005;
  // The replacement may be shorter than what it replaces. An empty text is written as length 01
  // and one 00 unit, and putting a single 00 in place of both leaves a length of 0 with nothing
  // after it, so the file becomes one byte shorter. For the decimal, the two bytes replaced start
  // six from the end.
  const Case cases[] = {
      {"a true stored as 02 00", Field("L", FieldKind::kBoolean), true, "\x02\x00"s, 2, 2,
       "1 true stored as another word than FF FF (field 'L'): read back from XML, a true is "
       "written FF FF"},
      {"an empty text of length 0", Field("S", FieldKind::kString, 20), ""s, "\x00"s, 2, 2,
       "1 empty text stored with length 0 (field 'S'): read back from XML, an empty text is "
       "written as one 00 unit"},
      {"00 00 after a packed decimal's digits", fixed, int64_t{180000}, "\x00\x00"s, 6, 2,
       "1 fixed-point value with 00 00 after the digits (field 'F'): read back from XML, a value "
       "is written with its precision and places there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Packet packet;
    packet.fields = {c.field};
    // One record with one value puts that value last in the bytes, which is what lets the cases
    // count from the end. A second field or row would shift the places they patch.
    packet.records.push_back({0, {c.value}});
    std::string binary = EncodedBinary(packet);
    // The writer's own spelling is replaced: a true's FF FF, an empty
    // text's 01 00, the precision and places after a value's digits.
    binary.replace(binary.size() - c.from_end, c.replaced, c.stored);
    const Packet loaded = DecodedBinary(binary);
    // The other spelling must read as the same value, so a comparison of values alone would miss
    // it. The loaded packet still has to lead XmlFormLosses to exactly one message, and the final
    // check confirms that the trip through XML really changes the bytes.
    EXPECT_EQ(loaded.records[0].values[0], c.value);
    EXPECT_EQ(XmlFormLosses(loaded), (std::vector<std::string>{c.loss}));
    std::string xml;
    ASSERT_TRUE(EncodeXml(loaded, &xml).ok());
    std::string again;
    ASSERT_TRUE(EncodeBinary(DecodedXml(xml), &again).ok());
    EXPECT_NE(again, binary);
  }
}

}  // namespace
}  // namespace tambrel::packet
