/*
 * Shared helpers for the codec tests. They decode or encode through the packet library and compare
 * the outcome part by part, with traces that name the property, field or record that differs.
 * ExpectSamePacket() goes down through fields to properties, and then through the records. A
 * failed ASSERT_ inside a helper returns from that helper alone, so its caller goes on with its
 * own checks unless it looks for fatal failures.
 */
#include "support/PacketAssertions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <utility>
#include <variant>

#include "packet/BinaryCodec.h"
#include "packet/FieldKinds.h"
#include "packet/XmlCodec.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"

namespace tambrel::testing {

using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using packet::Property;
using packet::Value;

// --- Decoding and encoding that must succeed ----------------------------------

Packet DecodedBinary(std::string_view bytes) {
  Packet packet;
  const packet::DecodeResult result = packet::DecodeBinary(bytes, &packet);
  // EXPECT_ and not ASSERT_: gtest's fatal forms return without a value, so they compile only in
  // functions that return void.
  EXPECT_DECODED(result);
  return packet;
}

Packet DecodedXml(std::string_view bytes) {
  Packet packet;
  const packet::DecodeResult result = packet::DecodeXml(bytes, &packet);
  EXPECT_DECODED(result);
  return packet;
}

std::string EncodedBinary(const Packet& packet) {
  std::string out;
  const Status status = packet::EncodeBinary(packet, &out);
  EXPECT_OK(status);
  return out;
}

std::string EncodedXml(const Packet& packet) {
  std::string out;
  const Status status = packet::EncodeXml(packet, &out);
  EXPECT_OK(status);
  return out;
}

packet::FieldDef MakeField(std::string name, packet::FieldKind kind,
                           std::optional<int64_t> width) {
  packet::FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  // When DefaultFraming() has no answer for this kind and width, a value-initialized BinaryFraming
  // takes its place and no failure is reported here.
  const packet::BinaryFraming framing =
      packet::DefaultFraming(kind, width).value_or(packet::BinaryFraming{});
  field.size = framing.size;
  field.type_word = framing.type_word;
  if (width) field.properties.push_back(packet::MakeIntProperty("WIDTH", *width));
  return field;
}

void ExpectXmlWriterRefuses(const Packet& packet, std::string_view message) {
  // Filled beforehand, so that the last check proves the encoder cleared the string and did not
  // merely leave it alone.
  std::string out = "left over";
  const Status status = packet::EncodeXml(packet, &out);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), message);
  EXPECT_TRUE(out.empty());
}

// --- Comparing packets ---------------------------------------------------------

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // The high half of the byte comes first: 0xE9 gives 'E' (14), then '9'. Without the cast a
    // signed char would make this byte -23, and the shift would index before the table.
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return text;
}

void ExpectSameProperties(const std::vector<Property>& actual,
                          const std::vector<Property>& expected) {
  // The loop indexes both vectors by one count, so unequal sizes have to end the comparison here.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("property " + expected[i].name);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].size, expected[i].size);
    EXPECT_EQ(actual[i].type_word, expected[i].type_word);
    EXPECT_EQ(Hex(actual[i].payload), Hex(expected[i].payload));
  }
}

void ExpectSameFields(const std::vector<FieldDef>& actual, const std::vector<FieldDef>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("field " + expected[i].name);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].kind, expected[i].kind);
    EXPECT_EQ(actual[i].size, expected[i].size);
    EXPECT_EQ(actual[i].type_word, expected[i].type_word);
    EXPECT_EQ(actual[i].attributes, expected[i].attributes);
    ExpectSameProperties(actual[i].properties, expected[i].properties);
    EXPECT_EQ(actual[i].xml_extra_attributes, expected[i].xml_extra_attributes);
    EXPECT_EQ(actual[i].xml_extra_children, expected[i].xml_extra_children);
    // The recursion ends at a field without children: two empty vectors pass the size check and
    // the loop does not run.
    ExpectSameFields(actual[i].children, expected[i].children);
  }
}

void ExpectSameValue(const Value& actual, const Value& expected) {
  EXPECT_EQ(actual, expected);
  // == takes 0.0 and -0.0 for equal, so the sign needs its own check. Both sides must hold a
  // double first, because std::get throws on another alternative; such a mismatch has already
  // failed above.
  if (const double* a = std::get_if<double>(&actual);
      a && std::holds_alternative<double>(expected)) {
    EXPECT_EQ(std::signbit(*a), std::signbit(std::get<double>(expected)));
  }
}

// The form and the changed flag are not compared, so packets that differ only in those pass. A
// wrong field or property count ends just the nested call, and the records are still compared.
void ExpectSamePacket(const Packet& actual, const Packet& expected) {
  ExpectSameFields(actual.fields, expected.fields);
  ExpectSameProperties(actual.params, expected.params);
  ASSERT_EQ(actual.records.size(), expected.records.size());
  for (size_t r = 0; r < actual.records.size(); ++r) {
    // Records are numbered from 1 in messages, so index 0 shows as "record 1".
    SCOPED_TRACE("record " + std::to_string(r + 1));
    EXPECT_EQ(actual.records[r].state, expected.records[r].state);
    ASSERT_EQ(actual.records[r].values.size(), expected.records[r].values.size());
    for (size_t i = 0; i < actual.records[r].values.size(); ++i) {
      ExpectSameValue(actual.records[r].values[i], expected.records[r].values[i]);
    }
  }
}

// Lists the given level only; the names of nested children are left out.
std::vector<std::string> FieldNames(const std::vector<FieldDef>& fields) {
  std::vector<std::string> names;
  for (const FieldDef& field : fields) names.push_back(field.name);
  return names;
}

// --- What a binary file holds --------------------------------------------------

FieldExpectation StringField(std::string name, int64_t width) {
  // The width is not the field's size: StringField("NAME", 20) expects size 1 and width 20.
  return {std::move(name), FieldKind::kString, 1, 0x49, 0, width, std::nullopt};
}

FieldExpectation Int32Field(std::string name) {
  return PlainField(std::move(name), FieldKind::kInt32, 4, 0x01);
}

FieldExpectation AutoIncField(std::string name) {
  // Kind, size and type word are those of Int32Field(); only the read-only attribute and the
  // subtype tell the two apart.
  return {std::move(name),       FieldKind::kInt32, 4,        0x01,
          packet::kAttrReadOnly, std::nullopt,      "Autoinc"};
}

FieldExpectation PlainField(std::string name, FieldKind kind, uint16_t size, uint16_t type_word) {
  return {std::move(name), kind, size, type_word, 0, std::nullopt, std::nullopt};
}

void ExpectBinaryDefinitionsAndCounts(const Packet& packet, const PacketExpectation& expected) {
  SCOPED_TRACE(expected.file);
  EXPECT_EQ(packet.form, packet::PacketForm::kBinary);
  EXPECT_FALSE(packet.changed);
  ASSERT_EQ(packet.fields.size(), expected.fields.size());
  for (size_t i = 0; i < expected.fields.size(); ++i) {
    const FieldDef& field = packet.fields[i];
    const FieldExpectation& want = expected.fields[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(field.name, want.name);
    EXPECT_EQ(field.kind, want.kind);
    EXPECT_EQ(field.size, want.size);
    EXPECT_EQ(field.type_word, want.type_word);
    EXPECT_EQ(field.attributes, want.attributes);
    // An expected nullopt is a demand and not a skipped check: a field that does have a width or
    // subtype fails.
    EXPECT_EQ(packet::FieldWidth(field), want.width);
    EXPECT_EQ(packet::FieldSubtype(field), want.subtype);
  }
  std::vector<std::string> params;
  for (const Property& param : packet.params) params.push_back(param.name);
  // Comparing whole vectors makes the order, the number and any repeats of the names count.
  EXPECT_EQ(params, expected.params);
  EXPECT_EQ(packet.records.size(), expected.stored);
  EXPECT_EQ(packet::VisibleRecords(packet).size(), expected.visible);
}

// --- Checks every binary file gets ---------------------------------------------

void ExpectBinaryReencodesByteForByte(std::string_view bytes) {
  Packet packet;
  ASSERT_DECODED(packet::DecodeBinary(bytes, &packet));
  std::string out;
  ASSERT_OK(packet::EncodeBinary(packet, &out));
  // Nothing is checked on the packet itself; whatever the decoder drops or the encoder rewrites
  // shows up as differing bytes.
  EXPECT_EQ(out, bytes);
}

void ExpectEveryBinaryTruncationFailsCleanly(std::string_view bytes) {
  // Empty input has no proper prefix, so the loop would pass without testing anything.
  ASSERT_FALSE(bytes.empty());
  // The full length is left out because it is expected to decode: 3 bytes give prefixes of 0, 1
  // and 2.
  for (size_t length = 0; length < bytes.size(); ++length) {
    Packet packet;
    // Seeded so that the emptiness check below shows the decoder clearing old contents, and not
    // just adding none.
    packet.fields.resize(1);
    packet.records.resize(1);
    const packet::DecodeResult result = packet::DecodeBinary(bytes.substr(0, length), &packet);
    ASSERT_FALSE(result.ok) << "length " << length;
    EXPECT_FALSE(result.reason.empty()) << "length " << length;
    // The offset may equal the length, which is where the first missing byte would have been.
    EXPECT_LE(result.offset, length) << result.Describe();
    EXPECT_TRUE(packet.fields.empty() && packet.params.empty() && packet.records.empty())
        << "length " << length;
  }
}

void ExpectSameThroughTheBinaryForm(const Packet& loaded, Packet* back) {
  std::string bytes;
  ASSERT_OK(packet::EncodeBinary(loaded, &bytes));
  *back = Packet();
  ASSERT_DECODED(packet::DecodeBinary(bytes, back));
  // Narrower than ExpectSamePacket(): framing, properties, children and XML extras of the fields
  // are not compared, so a change in those goes unnoticed here.
  ASSERT_EQ(back->fields.size(), loaded.fields.size());
  for (size_t i = 0; i < loaded.fields.size(); ++i) {
    SCOPED_TRACE("field " + loaded.fields[i].name);
    EXPECT_EQ(back->fields[i].name, loaded.fields[i].name);
    EXPECT_EQ(back->fields[i].kind, loaded.fields[i].kind);
    EXPECT_EQ(back->fields[i].attributes, loaded.fields[i].attributes);
  }
  EXPECT_EQ(packet::ChangeLog(*back), packet::ChangeLog(loaded));
  EXPECT_EQ(packet::AutoIncValue(*back), packet::AutoIncValue(loaded));
  ASSERT_EQ(back->records.size(), loaded.records.size());
  for (size_t r = 0; r < loaded.records.size(); ++r) {
    EXPECT_EQ(back->records[r].state, loaded.records[r].state) << "record " << r + 1;
    // Plain == on the values, so unlike ExpectSameValue() this lets -0.0 come back as 0.0.
    EXPECT_EQ(back->records[r].values, loaded.records[r].values) << "record " << r + 1;
  }
  EXPECT_EQ(packet::VisibleRecords(*back), packet::VisibleRecords(loaded));
}

void ExpectBinaryFormRefusesText(const Packet& packet) {
  std::string out = "left over";
  const Status status = packet::EncodeBinary(packet, &out);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("Windows-1252"), std::string::npos) << status.message();
  EXPECT_TRUE(out.empty());
}

// --- The XML writer --------------------------------------------------------------

std::string ExpectXmlWriterRoundTrip(const Packet& loaded) {
  const std::string written = EncodedXml(loaded);
  EXPECT_TRUE(written.starts_with(kXmlProlog)) << written;
  const Packet reread = DecodedXml(written);
  ExpectSamePacket(reread, loaded);
  // Writing again also covers anything the writer puts out that the packet comparison does not
  // look at.
  EXPECT_EQ(EncodedXml(reread), written);
  return written;
}

// --- Parameter names --------------------------------------------------------------

std::string FileParamName(std::string_view file) {
  // Only the last extension goes, and a name without a dot stays whole, since substr() takes npos
  // as "to the end". "orders.v2-a.cds" becomes "orders_v2_a". Names such as "a-b.cds" and
  // "a_b.cds" end up alike, and gtest wants parameter names unique within a suite.
  const std::string_view stem = file.substr(0, file.rfind('.'));
  std::string name;
  for (const char c : stem) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace tambrel::testing
