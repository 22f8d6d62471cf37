// What the XML form of a packet cannot carry (XmlFormLosses in XmlCodec.h).
//
// The definitions are written as XML and read back, and what comes back is
// compared with what went in, so that every difference the two codecs make
// is found, whatever its cause; the records are looked through for the
// cells the XML form has no spelling for. When nothing is found that way,
// a packet the binary writer takes is sent the whole way round, binary to
// XML to binary, so that the list is empty only when that gives the same
// bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/FieldKinds.h"
#include "packet/XmlCodec.h"
#include "packet/xml/XmlFieldDeclaration.h"
#include "packet/xml/XmlProperties.h"
#include "packet/xml/XmlText.h"

namespace tambrel::packet {
namespace {

using xml::Quoted;

// Fields named in one line, at most this many.
constexpr size_t kNamesShown = 5;
// Payload bytes shown in one line, at most this many.
constexpr size_t kBytesShown = 16;

std::string HexWord(uint16_t word) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(word >> shift) & 0xF];
  return text;
}

std::string Framing(uint16_t size, uint16_t type_word) {
  return "size " + std::to_string(size) + ", type " + HexWord(type_word);
}

std::string PayloadText(std::string_view payload) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < payload.size() && i < kBytesShown; ++i) {
    text += kDigits[static_cast<unsigned char>(payload[i]) >> 4];
    text += kDigits[static_cast<unsigned char>(payload[i]) & 0xF];
  }
  if (payload.size() > kBytesShown) text += "...";
  return text.empty() ? "none" : text;
}

std::string DescribeProperty(const Property& property) {
  return Framing(property.size, property.type_word) + ", bytes " + PayloadText(property.payload);
}

// "1 value", "2 values".
std::string Count(size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "'A', 'B', 'C' and 2 more".
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) text += ", ";
    text += Quoted(names[i]);
  }
  if (names.size() > kNamesShown)
    text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return text;
}

// "field 'A'", "fields 'A', 'B'".
std::string FieldsText(const std::vector<std::string>& names) {
  return (names.size() == 1 ? "field " : "fields ") + NameList(names);
}

// The names of the fields whose flag is set.
std::vector<std::string> NamesOf(const std::vector<FieldDef>& fields,
                                 const std::vector<bool>& set) {
  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (set[i]) names.push_back(fields[i].name);
  }
  return names;
}

// Whether the XML writer leaves `property` out: no text form, or a
// round-trip property of a framing no PARAM Type is known for.
bool LeftOutOfXml(const Property& property, bool of_field) {
  std::string first, second;
  if (of_field && xml::IsRoundTripProperty(property)) {
    return xml::RenderRoundTripParam(property, &first, &second) == xml::PropertyText::kNoTextForm;
  }
  return xml::RenderPropertyText(property, &first) == xml::PropertyText::kNoTextForm;
}

// The differences between the properties `before` of `owner` and those
// read back from its XML form, `after`.
void CompareProperties(const std::string& owner, const std::vector<Property>& before,
                       const std::vector<Property>& after, bool of_field,
                       std::vector<std::string>* losses) {
  std::vector<bool> matched(after.size(), false);
  size_t last_match = 0;
  bool reordered = false;
  for (const Property& property : before) {
    const std::string which = owner + ": property " + Quoted(property.name);
    if (LeftOutOfXml(property, of_field)) {
      losses->push_back(which + " (" + Framing(property.size, property.type_word) +
                        ") has no XML form and is left out");
      continue;
    }
    size_t m = 0;
    while (m < after.size() && (matched[m] || after[m].name != property.name)) ++m;
    if (m == after.size()) {
      losses->push_back(which + " does not come back from XML");
      continue;
    }
    matched[m] = true;
    reordered = reordered || m < last_match;
    last_match = m;
    const Property& back = after[m];
    if (back.size == property.size && back.type_word == property.type_word &&
        back.payload == property.payload) {
      continue;
    }
    if ((property.type_word & kTypeArray) != 0 && back.type_word == property.type_word &&
        property.size == 2 && back.size == 4) {
      losses->push_back(which + " holds elements of 2 bytes; read back from XML they are of 4");
      continue;
    }
    losses->push_back(which + " (" + DescribeProperty(property) + ") comes back from XML as " +
                      DescribeProperty(back));
  }
  for (size_t m = 0; m < after.size(); ++m) {
    if (!matched[m]) {
      losses->push_back(owner + ": read back from XML it gains property " + Quoted(after[m].name) +
                        " (" + DescribeProperty(after[m]) + ")");
    }
  }
  if (reordered) losses->push_back(owner + ": its properties come back from XML in another order");
}

// The definitions and dataset properties, through the XML form and back.
void CompareDefinitions(const Packet& packet, std::vector<std::string>* losses) {
  Packet head;
  head.fields = packet.fields;
  head.params = packet.params;
  std::string xml;
  if (Status status = EncodeXml(head, &xml); !status.ok()) {
    losses->push_back("the XML form cannot declare it: " + status.message());
    return;
  }
  Packet back;
  if (DecodeResult result = DecodeXml(xml, &back); !result.ok) {
    losses->push_back("its XML form does not read back: " + result.Describe());
    return;
  }
  if (back.fields.size() != packet.fields.size()) {
    losses->push_back("read back from XML it has " + std::to_string(back.fields.size()) +
                      " fields, not " + std::to_string(packet.fields.size()));
    return;
  }
  std::vector<bool> left_out_bit(packet.fields.size(), false);
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    const FieldDef& field = packet.fields[i];
    const FieldDef& again = back.fields[i];
    const std::string owner = "field " + Quoted(field.name);
    const uint16_t lost_bits = field.attributes & ~again.attributes;
    left_out_bit[i] = (lost_bits & xml::kAttrLeftOutOfXml) != 0;
    if ((lost_bits & ~xml::kAttrLeftOutOfXml) != 0 || (again.attributes & ~field.attributes) != 0) {
      losses->push_back(owner + ": its attributes " + HexWord(field.attributes) +
                        " come back from XML as " + HexWord(again.attributes));
    }
    // A definition built in memory has no framing yet: the binary writer
    // takes the kind's, as it does for one read from XML.
    const bool framed = field.size != 0 || field.type_word != 0;
    if (framed && (field.size != again.size || field.type_word != again.type_word)) {
      losses->push_back(owner + " (" + Framing(field.size, field.type_word) +
                        ") comes back from XML as " + Framing(again.size, again.type_word));
    }
    CompareProperties(owner, field.properties, again.properties, true, losses);
  }
  if (const std::vector<std::string> names = NamesOf(packet.fields, left_out_bit); !names.empty()) {
    losses->push_back("attribute bit 0x0010 of " + Count(names.size(), "field") + " (" +
                      NameList(names) + "): the XML form leaves it out");
  }
  CompareProperties("dataset", packet.params, back.params, false, losses);
}

// The cells of the records that the XML form has no spelling for.
void CompareRecords(const Packet& packet, std::vector<std::string>* losses) {
  const std::vector<FieldDef>& fields = packet.fields;
  size_t stored_nulls = 0, written_in_full = 0, nulls_read_as_unchanged = 0;
  std::vector<bool> full_fields(fields.size(), false), null_fields(fields.size(), false);
  std::optional<std::vector<uint32_t>> replaced;
  StoredRecord record;
  std::vector<Value> as_read_back;
  for (size_t r = 0; r < packet.records.size(); ++r) {
    packet.records.Load(r, &record);
    const bool modified = (record.state & kRowModified) != 0;
    bool blob_nulls = false;
    for (size_t i = 0; i < record.values.size() && i < fields.size(); ++i) {
      const Value& value = record.values[i];
      const bool left_out_in_xml = modified && KindInfo(fields[i].kind).is_blob;
      if (std::holds_alternative<StoredNull>(value)) ++stored_nulls;
      if (IsUnchanged(value) && !left_out_in_xml) {
        ++written_in_full;
        full_fields[i] = true;
      }
      blob_nulls = blob_nulls || (IsNull(value) && left_out_in_xml);
    }
    if (!blob_nulls) continue;
    // Such a null is an absent attribute, which reads back as unchanged:
    // the dataset would show the value of the version it replaced.
    as_read_back = record.values;
    for (size_t i = 0; i < as_read_back.size() && i < fields.size(); ++i) {
      if (IsNull(as_read_back[i]) && KindInfo(fields[i].kind).is_blob)
        as_read_back[i] = Unchanged{};
    }
    if (!replaced) replaced = ReplacedVersions(packet);
    FillUnchanged(packet, *replaced, r, &as_read_back);
    for (size_t i = 0; i < as_read_back.size() && i < fields.size(); ++i) {
      if (IsNull(record.values[i]) && KindInfo(fields[i].kind).is_blob &&
          !IsNull(as_read_back[i])) {
        ++nulls_read_as_unchanged;
        null_fields[i] = true;
      }
    }
  }
  if (stored_nulls > 0) {
    losses->push_back(Count(stored_nulls, "null") +
                      " stored with null flag 1: the XML form has one null, which the binary form "
                      "stores with flag 2");
  }
  if (written_in_full > 0) {
    losses->push_back(Count(written_in_full, "value") + " left out as unchanged (" +
                      FieldsText(NamesOf(fields, full_fields)) +
                      "): the XML form leaves out only blobs and memos of edited versions, so "
                      "they are written in full");
  }
  if (nulls_read_as_unchanged > 0) {
    losses->push_back(Count(nulls_read_as_unchanged, "null") +
                      " of blobs or memos in edited versions (" +
                      FieldsText(NamesOf(fields, null_fields)) +
                      "): the XML form leaves them out, and read back they are unchanged, showing "
                      "the value of the version replaced");
  }
}

// Values a binary file spells in a way the writer does not: read back from
// XML they are written in the writer's spelling, so the bytes change though
// the values do not. Only records still held as the file's bytes show it.
void CompareSpellings(const Packet& packet, std::vector<std::string>* losses) {
  const std::vector<FieldDef>& fields = packet.fields;
  size_t trues = 0, fixed_tails = 0, zero_lengths = 0;
  std::vector<bool> true_fields(fields.size(), false), tail_fields(fields.size(), false),
      length_fields(fields.size(), false);
  std::vector<HeldCell> cells;
  for (size_t r = 0; r < packet.records.size(); ++r) {
    const RecordSource* source = packet.records.SourceOf(r);
    if (source == nullptr || !source->StoredCells(r, &cells)) continue;
    for (size_t i = 0; i < cells.size() && i < fields.size(); ++i) {
      const HeldCell& cell = cells[i];
      if (cell.null) continue;
      const FieldDef& field = fields[i];
      const std::string_view bytes = cell.bytes;
      if (field.kind == FieldKind::kBoolean && bytes.size() == 2 &&
          bytes.find_first_not_of('\0') != std::string_view::npos &&
          ReadLittleEndian(bytes) != kBooleanTrue) {
        ++trues;
        true_fields[i] = true;
      } else if (field.kind == FieldKind::kFixed && field.size == kPackedFixedSize &&
                 bytes.size() == kPackedFixedValueBytes && bytes[12] == '\0' && bytes[13] == '\0' &&
                 bytes[0] != '\0') {
        ++fixed_tails;
        tail_fields[i] = true;
      } else if ((field.kind == FieldKind::kString || field.kind == FieldKind::kWideString) &&
                 bytes.size() == field.size && bytes.find_first_not_of('\0') == std::string_view::npos) {
        ++zero_lengths;
        length_fields[i] = true;
      }
    }
  }
  if (trues > 0) {
    losses->push_back(Count(trues, "true") + " stored as another word than FF FF (" +
                      FieldsText(NamesOf(fields, true_fields)) +
                      "): read back from XML, a true is written FF FF");
  }
  if (fixed_tails > 0) {
    losses->push_back(Count(fixed_tails, "fixed-point value") +
                      " with 00 00 after the digits (" + FieldsText(NamesOf(fields, tail_fields)) +
                      "): read back from XML, a value is written with its precision and places "
                      "there");
  }
  if (zero_lengths > 0) {
    losses->push_back(Count(zero_lengths, "empty text") + " stored with length 0 (" +
                      FieldsText(NamesOf(fields, length_fields)) +
                      "): read back from XML, an empty text is written as one 00 unit");
  }
}

bool HasNestedLayout(const Packet& packet) {
  for (const FieldDef& field : packet.fields) {
    if (field.kind == FieldKind::kNestedRecord || field.kind == FieldKind::kArray ||
        field.kind == FieldKind::kKind27) {
      return true;
    }
  }
  return false;
}

// The whole way round, for what the checks above do not tell apart.
void CompareRoundTrip(const Packet& packet, std::vector<std::string>* losses) {
  std::string before;
  if (!EncodeBinary(packet, &before).ok()) return;  // no binary bytes to keep
  std::string xml;
  if (Status status = EncodeXml(packet, &xml); !status.ok()) {
    losses->push_back("the XML writer refuses it: " + status.message());
    return;
  }
  Packet back;
  if (DecodeResult result = DecodeXml(xml, &back); !result.ok) {
    losses->push_back("its XML form does not read back: " + result.Describe());
    return;
  }
  std::string after;
  if (Status status = EncodeBinary(back, &after); !status.ok()) {
    losses->push_back("read back from XML, the binary writer refuses it: " + status.message());
    return;
  }
  if (after == before) return;
  size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  losses->push_back("through the XML form its binary bytes change from offset " +
                    std::to_string(at) + " (" + std::to_string(before.size()) + " bytes before, " +
                    std::to_string(after.size()) + " after)");
}

}  // namespace

std::vector<std::string> XmlFormLosses(const Packet& packet) {
  std::vector<std::string> losses;
  CompareDefinitions(packet, &losses);
  CompareRecords(packet, &losses);
  CompareSpellings(packet, &losses);
  if (packet.binary_version == kNestedVersion && !HasNestedLayout(packet)) {
    losses.push_back(
        "binary header version 2: a packet read from XML is written with version 1 unless it "
        "has a nested record, an array or a field of kind 27, and this one has none");
  }
  if (losses.empty()) CompareRoundTrip(packet, &losses);
  return losses;
}

}  // namespace tambrel::packet
