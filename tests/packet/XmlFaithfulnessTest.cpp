// The XML form gives back exactly what it was given, or refuses: values
// that come from the binary form (which holds more than XML can), control
// characters, and the malformed XML the reader must not take as data.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/Calendar.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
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
using testing::Hex;
using testing::Stamp;
using testing::XmlPacket;

// Builds on testing::MakeField and then adds the properties the XML form depends on: DECIMALS
// first, if asked for, then the SUBTYPE that KindInfo lists for the kind. Packets built here so
// carry the same subtype names that the expected XML spells out.
FieldDef Field(std::string name, FieldKind kind, int decimals = -1,
               std::optional<int64_t> width = std::nullopt) {
  FieldDef field = testing::MakeField(std::move(name), kind, width);
  // The default of -1 means no DECIMALS property at all. 0 is a real scale and does get one, so
  // the test is >= 0 and not > 0.
  if (decimals >= 0) field.properties.push_back(MakeIntProperty("DECIMALS", decimals));
  // Only kinds with a subtype get the property; an empty one would add an attribute that the
  // expected XML doesn't have.
  if (!KindInfo(kind).subtype.empty()) {
    field.properties.push_back(MakeStringProperty("SUBTYPE", KindInfo(kind).subtype));
  }
  return field;
}

// Exactly the same value: doubles bit for bit, so that -0 and every NaN
// are told apart.
void ExpectExactly(const Value& actual, const Value& expected) {
  // get_if gives null when the variant holds another type. If either side isn't a double, the
  // plain comparison decides, and a double against an integer fails there because the variants
  // hold different alternatives.
  const double* x = std::get_if<double>(&actual);
  const double* y = std::get_if<double>(&expected);
  if (x == nullptr || y == nullptr) {
    EXPECT_EQ(actual, expected);
    return;
  }
  // The == operator can't do this job: it calls 0.0 and -0.0 equal, and a NaN unequal even to
  // itself. Comparing the bytes handles both.
  EXPECT_EQ(std::memcmp(x, y, sizeof *x), 0) << *x << " is not bit for bit " << *y;
}

// Copies the bit pattern unchanged into a double, which gives NaNs with a chosen payload that no
// numeric literal can spell.
double FromBits(uint64_t bits) {
  double number = 0;
  std::memcpy(&number, &bits, sizeof number);
  return number;
}

// ---------------------------------------------------------------------------
// Values of every kind, as the binary form holds them, written as XML.

struct ValueCase {
  // Also becomes the test's name once punctuation is replaced, so two cases must not differ in
  // punctuation alone.
  const char* what;
  FieldDef field;
  Value value;
  const char* refusal;  // nullptr: the value comes back exactly
};

// The refusals quoted here depend on the test that uses them: the field must be called F, and the
// value must sit in the second record, or the "record 2: field 'F'" prefix no longer matches.
std::vector<ValueCase> ValueCases() {
  // This one bit pattern makes the round trip. NaNs with other bits are refused, since reading the
  // XML back could not restore their payload.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Limits are tested on both sides: day 3652059 is 9999-12-31 and 3652060 is refused; 86399999 is
  // 24 * 60 * 60 * 1000 - 1. A date-time counts milliseconds as day number times 86400000, so
  // 63128764800000 is day 730657, and 0.0 falls on day 0, before year 1. NUL positions count
  // characters from 1, not bytes: in "テ\0" the NUL is character 2 although the first character
  // takes three UTF-8 bytes, and in "linha 1\r\n\0" it is character 10, after seven characters and
  // the line break's two.
  return {
      {"i2 lowest", Field("F", FieldKind::kInt16), int64_t{-32768}, nullptr},
      {"i8 lowest", Field("F", FieldKind::kInt64), std::numeric_limits<int64_t>::min(), nullptr},
      {"ui4 highest", Field("F", FieldKind::kUInt32), int64_t{4294967295}, nullptr},
      {"boolean true", Field("F", FieldKind::kBoolean), true, nullptr},
      {"boolean false", Field("F", FieldKind::kBoolean), false, nullptr},
      {"r8 0.1", Field("F", FieldKind::kFloat), 0.1, nullptr},
      {"r8 negative zero", Field("F", FieldKind::kFloat), -0.0, nullptr},
      {"r8 smallest", Field("F", FieldKind::kFloat), std::numeric_limits<double>::denorm_min(),
       nullptr},
      {"r8 infinity", Field("F", FieldKind::kFloat), inf, nullptr},
      {"r8 minus infinity", Field("F", FieldKind::kFloat), -inf, nullptr},
      {"r8 plain NaN", Field("F", FieldKind::kFloat), nan, nullptr},
      {"r8 NaN with a payload", Field("F", FieldKind::kFloat), FromBits(0x7FF0000000000001),
       "record 2: field 'F' holds a NaN (bits 0x7FF0000000000001) that the XML form cannot give "
       "back"},
      {"money", Field("F", FieldKind::kMoney), 19.99, nullptr},
      {"money NaN with a payload", Field("F", FieldKind::kMoney), FromBits(0xFFF80000000000AB),
       "record 2: field 'F' holds a NaN (bits 0xFFF80000000000AB) that the XML form cannot give "
       "back"},
      // The binary form holds as many digits as WIDTH, the precision, and no
      // negative value (its sign is not known): the extremes it holds.
      {"fixed highest at precision 19", Field("F", FieldKind::kFixed, 4, 19),
       std::numeric_limits<int64_t>::max(), nullptr},
      {"fixed highest at scale 18", Field("F", FieldKind::kFixed, 18, 19),
       std::numeric_limits<int64_t>::max(), nullptr},
      {"fixed zero", Field("F", FieldKind::kFixed, 2, 4), int64_t{0}, nullptr},
      {"date first day", Field("F", FieldKind::kDate), int64_t{1}, nullptr},
      {"date last day", Field("F", FieldKind::kDate), int64_t{3652059}, nullptr},
      {"date day 0", Field("F", FieldKind::kDate), int64_t{0},
       "record 2: field 'F' holds day number 0, outside years 1..9999"},
      {"date past 9999", Field("F", FieldKind::kDate), int64_t{3652060},
       "record 2: field 'F' holds day number 3652060, outside years 1..9999"},
      {"time last millisecond", Field("F", FieldKind::kTime), int64_t{86399999}, nullptr},
      {"time negative", Field("F", FieldKind::kTime), int64_t{-1},
       "record 2: field 'F' holds -1 ms, not a time of day"},
      {"date-time", Field("F", FieldKind::kDateTime), Stamp({2001, 6, 21}, 49507123), nullptr},
      {"date-time with half a millisecond", Field("F", FieldKind::kDateTime),
       63128764800000.5,  // 2001-06-21 00:00:00.0005
       "record 2: field 'F' holds 63128764800000.5, a fraction of a millisecond the XML form "
       "cannot write"},
      {"date-time before year 1", Field("F", FieldKind::kDateTime), 0.0,
       "record 2: field 'F' holds 0, outside years 1..9999"},
      {"date-time NaN", Field("F", FieldKind::kDateTime), nan,
       "record 2: field 'F' holds nan, outside years 1..9999"},
      {"string with controls", Field("F", FieldKind::kString), "a\x01\x1F\t\r\nb\x7F€"s, nullptr},
      {"string with NUL", Field("F", FieldKind::kString), "ab\0cd"s,
       "record 2: field 'F' holds a NUL character (character 3), which XML cannot carry"},
      {"wide string with NUL", Field("F", FieldKind::kWideString), "テ\0"s,
       "record 2: field 'F' holds a NUL character (character 2), which XML cannot carry"},
      {"wide string U+FFFE U+FFFF", Field("F", FieldKind::kWideString), "\uFFFE\uFFFF"s, nullptr},
      {"memo starting with NUL", Field("F", FieldKind::kMemo), "\0linha"s,
       "record 2: field 'F' holds a NUL character (character 1), which XML cannot carry"},
      {"memo with NUL inside", Field("F", FieldKind::kMemo), "linha 1\r\n\0linha 2"s,
       "record 2: field 'F' holds a NUL character (character 10), which XML cannot carry"},
      {"memo of one NUL", Field("F", FieldKind::kMemo), "\0"s,
       "record 2: field 'F' holds a NUL character (character 1), which XML cannot carry"},
      {"wide memo starting with NUL", Field("F", FieldKind::kWideMemo), "\0テスト"s,
       "record 2: field 'F' holds a NUL character (character 1), which XML cannot carry"},
      {"wide memo with NUL inside", Field("F", FieldKind::kWideMemo), "テ\0スト"s,
       "record 2: field 'F' holds a NUL character (character 2), which XML cannot carry"},
      {"memo with controls", Field("F", FieldKind::kMemo), "\x01\x02\x1B[0m\t"s, nullptr},
      {"fixed bytes with 00", Field("F", FieldKind::kBytes, -1, 3), "\0\xFF\0"s, nullptr},
      {"blob with 00", Field("F", FieldKind::kBlob), "\0\0"s, nullptr},
      {"graphic with 00", Field("F", FieldKind::kGraphic), "\x89PNG\0"s, nullptr},
  };
}

// Holds no state; it only gives TEST_P its parameter type, so each ValueCase runs as a separate
// test.
class XmlFromBinaryValueTest : public ::testing::TestWithParam<ValueCase> {};

// Sends the value through binary first and then through XML, checking it after each stage. The
// packet given to the XML writer is therefore one the binary reader produced, not the hand-built
// one.
TEST_P(XmlFromBinaryValueTest, ComesBackExactlyOrIsRefusedNamingFieldAndRecord) {
  const ValueCase& c = GetParam();
  Packet built;
  built.fields = {Field("Id", FieldKind::kInt32), c.field};
  // The first record leaves F null. The writer has to get past it without complaint and then name
  // record 2, so a refusal that counted records from 0 or stopped at the null would fail.
  built.records = {{0, {int64_t{1}, std::monostate{}}}, {0, {int64_t{2}, c.value}}};
  // The value as the binary form gives it.
  const Packet binary = DecodedBinary(EncodedBinary(built));
  // An ASSERT, because the next line indexes the second record and must not run if it is absent.
  ASSERT_EQ(binary.records.size(), 2u);
  // Shows that the value survived the binary stage, so that a later mismatch can be put down to
  // the XML stage.
  ExpectExactly(binary.records[1].values[1], c.value);

  // Filled beforehand so that the check for an empty string on refusal proves that EncodeXml
  // cleared its output, rather than that it left it untouched.
  std::string xml = "left over";
  const Status status = EncodeXml(binary, &xml);
  // A refused case ends in this branch: the whole message must match, the output must be empty,
  // and there is nothing to read back.
  if (c.refusal != nullptr) {
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.refusal);
    EXPECT_TRUE(xml.empty());
    return;
  }
  ASSERT_OK(status);
  const Packet reread = DecodedXml(xml);
  ASSERT_EQ(reread.records.size(), 2u);
  // Compares with the case's own value and not with the XML text, so the writer may choose its
  // spelling as long as the same bits come back.
  ExpectExactly(reread.records[1].values[1], c.value);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, XmlFromBinaryValueTest, ::testing::ValuesIn(ValueCases()),
                         [](const ::testing::TestParamInfo<ValueCase>& param_info) {
                           std::string name;
                           for (const char c : std::string(param_info.param.what)) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "r8 0.1" becomes "r8_0_1". The cast matters because
                             // isalnum is undefined for negative char values.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// What the binary form holds besides values, which the XML form would lose.
TEST(XmlFromBinaryDefinitionTest, WhatXmlCannotHoldIsRefused) {
  struct Case {
    const char* what;
    // Puts one defect into an otherwise writable packet, just before the writer is called.
    std::function<void(Packet&)> spoil;
    // A std::string and not a const char*, because the message about the nested part contains a
    // NUL itself and a C string would end there.
    std::string message;
  };
  // In the first case 0x0032 is 0x0020 + 0x0010 + 0x0002. The message names only 32, which is
  // 0x0020: 0x0010 is dropped silently and 0x0002 is accepted as a flag. In the raw text
  // properties the first byte is the length of what follows, NULs included.
  const Case kCases[] = {
      // 0x0010 is left out, as the engine leaves it out; other bits are refused.
      {"attribute bits past the four flags", [](Packet& p) { p.fields[0].attributes = 0x0032; },
       "field 'N' has attribute bits 32, which the XML form cannot hold"},
      {"a property named like a flag",
       [](Packet& p) { p.fields[0].properties.push_back(MakeBoolProperty("hidden", false)); },
       "field 'N': property 'hidden' would read back as the flag"},
      {"a text property going on past a NUL",
       [](Packet& p) {
         // The length byte 5 covers a, b, NUL, c and d. The literal is split because a hexadecimal
         // escape runs on through any hex digits, and "\x05ab" would swallow the a and b.
         p.fields[0].properties.push_back({"NOTA", 1, 0x0049, "\x05" "ab\0cd"s});
       },
       "field 'N': property 'NOTA' holds text after a NUL character, which XML cannot carry"},
      {"a param going on past a NUL",
       [](Packet& p) { p.params.push_back({"DONO", 1, 0x0049, "\x03" "\0ab"s}); },
       "param 'DONO' holds text after a NUL character, which XML cannot carry"},
      {"a nested part named with a NUL",
       [](Packet& p) {
         FieldDef nested = Field("Itens", FieldKind::kNestedTable);
         // The s suffix keeps the characters after the NUL; without it the name would be just "Q"
         // and there would be nothing to refuse. The expected message names this inner field, not
         // the "Itens" around it.
         nested.children = {Field("Q\0d"s, FieldKind::kInt32)};
         p.fields.push_back(nested);
         // The record needs a value for the added column too, so that a count mismatch can't be
         // what the writer objects to.
         p.records.Edit(0, [](StoredRecord& r) { r.values.emplace_back(); });
       },
       "field 'Q\0d': 'attrname' holds a NUL character (character 2), which XML cannot carry"s},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's defect can't carry over into the next.
    Packet packet;
    packet.fields = {Field("N", FieldKind::kInt32)};
    packet.records.push_back({0, {int64_t{1}}});
    c.spoil(packet);
    testing::ExpectXmlWriterRefuses(packet, c.message);
  }
}

// A text property that only ends in NULs (its terminator, or padding) is
// written as the text before them.
TEST(XmlFromBinaryDefinitionTest, TrailingNulsOfATextPropertyAreItsEnd) {
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt32)};
  // The length byte 5 counts "abc" and both NULs. Only NULs follow the text, so it is written as
  // "abc", whereas "ab\0cd" is refused because text resumes after the NUL.
  packet.params.push_back({"DONO", 1, 0x0049, "\x05" "abc\0\0"s});
  EXPECT_EQ(EncodedXml(packet),
            XmlPacket(R"(<FIELD attrname="N" fieldtype="i4"/>)", "", R"(<PARAMS DONO="abc"/>)"));
}

// ---------------------------------------------------------------------------
// Control characters: written as three-digit references, read back exactly,
// wherever text goes.

std::string AllControls() {
  // Gives the 31 characters 0x01 to 0x1F in order. NUL is left out because XML has no way to carry
  // it, not even as a reference.
  std::string text;
  for (char c = 1; c < 0x20; ++c) text.push_back(c);
  return text;
}

// Must list the same characters in the same order as AllControls, since the tests pair the two
// strings as value and written form.
std::string AllControlReferences() {
  std::string text;
  for (int c = 1; c < 0x20; ++c) {
    // The fixed 0 plus two digits makes three, which is enough because the highest code is 31: 9
    // gives "&#009;" and 31 gives "&#031;".
    text += "&#0" + std::to_string(c / 10) + std::to_string(c % 10) + ";";
  }
  return text;
}

TEST(XmlControlCharacterTest, WrittenAsReferencesAndReadBackInEveryTextKind) {
  // The angle brackets make markup escaping and control references occur in the same value, so
  // neither may disturb the other.
  const std::string controls = "<" + AllControls() + ">";
  // References are needed even for tab, line feed and carriage return: an XML parser turns raw
  // ones in an attribute value into spaces, and they would not read back as themselves.
  const std::string written = "&lt;" + AllControlReferences() + "&gt;";
  Packet packet;
  FieldDef nested = Field("Itens", FieldKind::kNestedTable);
  // Puts the controls into a field name as well, one level down, so the attributes of nested
  // definitions are covered along with row values and params.
  nested.children = {Field("Q" + AllControls(), FieldKind::kInt32)};
  packet.fields = {Field("S", FieldKind::kString), Field("W", FieldKind::kWideString),
                   Field("M", FieldKind::kMemo), Field("WM", FieldKind::kWideMemo), nested};
  packet.params.push_back(MakeStringProperty("DONO", controls));
  // The nested column is null, so the expected row has attributes for the first four columns only
  // and nothing for Itens.
  packet.records.push_back({0, {controls, controls, controls, controls, std::monostate{}}});

  const std::string xml = EncodedXml(packet);
  // Compares the whole document, so a control character written raw or in another spelling shows
  // up here even if the reader would have accepted it.
  EXPECT_EQ(
      xml, XmlPacket(R"(<FIELD attrname="S" fieldtype="string"/>)"
                     R"(<FIELD attrname="W" fieldtype="string.uni"/>)"
                     R"(<FIELD attrname="M" fieldtype="bin.hex" SUBTYPE="Text"/>)"
                     R"(<FIELD attrname="WM" fieldtype="bin.hex" SUBTYPE="WideText"/>)"
                     R"(<FIELD attrname="Itens" fieldtype="nested"><FIELDS><FIELD attrname="Q)" +
                         AllControlReferences() + R"(" fieldtype="i4"/></FIELDS></FIELD>)",
                     R"(<ROW S=")" + written + R"(" W=")" + written + R"(" M=")" + written +
                         R"(" WM=")" + written + R"("/>)",
                     R"(<PARAMS DONO=")" + written + R"("/>)"));

  const Packet reread = DecodedXml(xml);
  ASSERT_EQ(reread.fields.size(), 5u);
  ASSERT_EQ(reread.fields[4].children.size(), 1u);
  EXPECT_EQ(reread.fields[4].children[0].name, "Q" + AllControls());
  ASSERT_EQ(reread.params.size(), 1u);
  EXPECT_EQ(PropertyString(reread.params[0]), controls);
  ASSERT_EQ(reread.records.size(), 1u);
  // Stops at 4 because the fifth column is the nested table, which holds no text.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(reread.fields[i].name);
    // On failure the document is printed as hex, since raw control characters would be invisible
    // or garble the output.
    EXPECT_EQ(reread.records[0].values[i], Value(controls)) << Hex(xml);
  }
}

// Files may spell the references any way XML allows: decimal without
// padding, hexadecimal in either case.
TEST(XmlControlCharacterTest, ReaderTakesEverySpellingInEveryTextKind) {
  const std::string fields = R"(<FIELD attrname="S" fieldtype="string"/>)"
                             R"(<FIELD attrname="W" fieldtype="string.uni"/>)"
                             R"(<FIELD attrname="M" fieldtype="bin.hex" SUBTYPE="Text"/>)"
                             R"(<FIELD attrname="WM" fieldtype="bin.hex" SUBTYPE="WideText"/>)";
  struct Case {
    const char* text;
    std::string value;
  };
  // The last case adds more padding than the writer uses: "&#0009;" is still a tab. Its expected
  // value splits the literal before c, which would otherwise be read as another digit of the \x0B
  // escape.
  const Case kCases[] = {
      {"&#1;&#9;&#10;&#13;&#31;", "\x01\t\n\r\x1F"s},
      {"&#x1;&#x0A;&#x0d;&#x1F;", "\x01\n\r\x1F"s},
      {"a&#0009;b&#x000B;c", "a\tb\x0B" "c"s},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string t = c.text;
    // The same text goes into all four columns, so string, wide string, memo and wide memo must
    // each resolve the references alike.
    const Packet packet = DecodedXml(XmlPacket(
        fields, R"(<ROW S=")" + t + R"(" W=")" + t + R"(" M=")" + t + R"(" WM=")" + t + R"("/>)"));
    ASSERT_EQ(packet.records.size(), 1u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(packet.records[0].values[i], Value(c.value)) << packet.fields[i].name;
    }
  }
}

// ---------------------------------------------------------------------------
// Malformed XML that a lenient parser would take as data.

TEST(XmlStrictReaderTest, MalformedMarkupGivesLineColumnAndReason) {
  const std::string field = R"(<FIELD attrname="S" fieldtype="string"/>)";
  const std::string packet = XmlPacket(field, R"(<ROW S="x"/>)");
  const std::string prolog = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
  // The document from its root element on, without the XML declaration, so that cases can put
  // text, comments or a DOCTYPE between the two.
  const std::string body = packet.substr(packet.find("<DATAPACKET"));
  // Inserts the text as it stands, without escaping; that is how broken references reach the
  // reader.
  const auto with_value = [&](const std::string& value) {
    return XmlPacket(field, R"(<ROW S=")" + value + R"("/>)");
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
    int line;
    // Since the first match counts, the marker must not occur earlier on the same line. A plain
    // "&" works because nothing before the defect contains one.
    const char* at;  // the defect starts at the first of these on its line
  };
  // 4294967361 is 2^32 + 65, so a reader adding up digits in 32 bits would wrap round and take it
  // for the letter A. 0x110000 is the first value past the last code point. In the DOCTYPE case
  // that declares an entity, the offset found in one document cuts another, which works because
  // both begin with the same text up to the root; the error is expected at the DOCTYPE, before the
  // entity is used.
  const Case kCases[] = {
      {"text after the root", packet + "\ngarbage", "text after the root element", 2, "garbage"},
      {"text after a comment after the root", packet + "<!-- end -->zz",
       "text after the root element", 1, "zz"},
      {"text before the root", prolog + "\n zz" + body, "text before the root element", 2, "zz"},
      {"undefined entity", with_value("a&nosuch;b"), "undefined entity '&nosuch;'", 1, "&"},
      {"undefined entity in kept child text",
       XmlPacket(R"(<FIELD attrname="S" fieldtype="string"><DICA>&eacute;</DICA></FIELD>)"),
       "undefined entity '&eacute;'", 1, "&"},
      {"lone ampersand", with_value("a & b"), "a '&' that starts no entity or character reference",
       1, "&"},
      {"reference to NUL", with_value("a&#0;b"),
       "character reference '&#0;' to NUL, which XML has no character for", 1, "&"},
      {"hexadecimal reference to NUL", with_value("&#x0;"),
       "character reference '&#x0;' to NUL, which XML has no character for", 1, "&"},
      {"padded reference to NUL", with_value("&#000;"),
       "character reference '&#000;' to NUL, which XML has no character for", 1, "&"},
      {"reference past U+10FFFF", with_value("&#x110000;"),
       "character reference '&#x110000;' past U+10FFFF", 1, "&"},
      {"reference wrapping 32 bits", with_value("&#4294967361;"),
       "character reference '&#4294967361;' past U+10FFFF", 1, "&"},
      {"reference without digits", with_value("&#x;"), "malformed character reference '&#x;'", 1,
       "&"},
      {"DOCTYPE declaring an entity",
       prolog + "\n<!DOCTYPE DATAPACKET [<!ENTITY e \"x\">]>\n" +
           XmlPacket(field, R"(<ROW S="&e;"/>)").substr(packet.find("<DATAPACKET")),
       "a DOCTYPE with declarations (entities are not expanded)", 2, "<!DOCTYPE"},
      {"DOCTYPE naming an external DTD",
       prolog + "\n<!DOCTYPE DATAPACKET SYSTEM \"packet.dtd\">" + body,
       "a DOCTYPE naming an external DTD, which is not read", 2, "<!DOCTYPE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Packet decoded;
    decoded.fields.resize(1);  // must come back empty
    const DecodeResult result = DecodeXml(c.bytes, &decoded);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(decoded.fields.empty());
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.line, c.line);
    // Every case is ASCII up to the defect, so bytes are characters.
    size_t line_start = 0;
    for (int line = 1; line < c.line; ++line) line_start = c.bytes.find('\n', line_start) + 1;
    EXPECT_EQ(result.column, static_cast<int>(c.bytes.find(c.at, line_start) - line_start) + 1);
  }
}

TEST(XmlStrictReaderTest, WhatXmlAllowsAroundTheRootStillReads) {
  const std::string field = R"(<FIELD attrname="S" fieldtype="string"/>)";
  // Uses the five entities that XML predefines and two character references, decimal 65 and
  // hexadecimal 42, which are A and B.
  const std::string packet = XmlPacket(field, R"(<ROW S="&lt;&amp;&gt;&quot;&apos;&#65;&#x42;"/>)");
  const std::string prolog = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
  const std::string body = packet.substr(packet.find("<DATAPACKET"));
  // The counterpart to the refusals: white space, comments and processing instructions may follow
  // the root, an ampersand inside a comment is not a reference, and a DOCTYPE is accepted if it
  // only names the root element.
  const std::string kInputs[] = {
      packet + "\r\n \t",
      packet + "<!-- written & saved -->\n<?editor x?>\n",
      prolog + "<!-- before &nosuch; -->\n<!DOCTYPE DATAPACKET>\n" + body,
      prolog + "<!DOCTYPE  DATAPACKET >" + body,
  };
  for (const std::string& input : kInputs) {
    SCOPED_TRACE(input);
    const Packet decoded = DecodedXml(input);
    ASSERT_EQ(decoded.records.size(), 1u);
    // Checks the value too, so an input that parses but loses or alters its data because of the
    // surrounding markup still fails.
    EXPECT_EQ(decoded.records[0].values[0], Value("<&>\"'AB"s));
  }
}

}  // namespace
}  // namespace tambrel::packet
