#include "RoundTrip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/BinaryFrames.h"
#include "packet/TextEncoding.h"
#include "packet/XmlCodec.h"
#include "packet/xml/XmlFieldDeclaration.h"
#include "packet/xml/XmlProperties.h"

namespace tambrel::fuzz {
namespace {

using packet::FieldDef;
using packet::Packet;
using packet::Value;

// The state a failed decode has to leave its output packet in.
bool IsEmpty(const Packet& packet) {
  return packet.fields.empty() && packet.params.empty() && packet.records.empty() &&
         !packet.changed;
}

// The same value exactly: the same alternative, text and bytes byte for
// byte, doubles bit for bit (-0 is not 0, a NaN only the NaN of its bits).
bool SameValue(const Value& a, const Value& b) {
  // With equal indexes the std::get below cannot throw, and an integer 1 never equals a double
  // 1.0.
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return std::memcmp(x, &y, sizeof y) == 0;
  }
  return a == b;
}

std::string CompareFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b,
                          const std::string& where) {
  if (a.size() != b.size()) return where + "field count changed";
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string at = where + "field " + std::to_string(i) + " (" + a[i].name + "): ";
    if (a[i].name != b[i].name) return at + "name changed to " + b[i].name;
    if (a[i].kind != b[i].kind) return at + "kind changed";
    if (a[i].attributes != b[i].attributes) return at + "attributes changed";
    if (a[i].size != b[i].size || a[i].type_word != b[i].type_word) {
      return at + "binary framing changed";
    }
    if (a[i].part_of != b[i].part_of) return at + "the nested field it is a part of changed";
    if (a[i].xml_attrname != b[i].xml_attrname) return at + "attrname changed";
    if (a[i].xml_fieldtype != b[i].xml_fieldtype) return at + "fieldtype keyword changed";
    if (a[i].xml_extra_attributes != b[i].xml_extra_attributes) {
      return at + "kept XML attributes changed";
    }
    if (a[i].xml_extra_children != b[i].xml_extra_children) {
      return at + "kept XML child elements changed";
    }
    if (a[i].properties.size() != b[i].properties.size()) return at + "property count changed";
    for (size_t p = 0; p < a[i].properties.size(); ++p) {
      const auto& x = a[i].properties[p];
      const auto& y = b[i].properties[p];
      if (x.name != y.name || x.size != y.size || x.type_word != y.type_word ||
          x.payload != y.payload) {
        return at + "property " + x.name + " changed";
      }
    }
    if (std::string nested = CompareFields(a[i].children, b[i].children, at); !nested.empty()) {
      return nested;
    }
  }
  return {};
}

// What decode(encode(p)) changed in p, or empty.
std::string ComparePackets(const Packet& a, const Packet& b) {
  if (a.form != b.form) return "form changed";
  if (a.binary_version != b.binary_version) return "binary header version changed";
  if (std::string fields = CompareFields(a.fields, b.fields, ""); !fields.empty()) return fields;
  if (a.params.size() != b.params.size()) return "dataset property count changed";
  for (size_t i = 0; i < a.params.size(); ++i) {
    if (a.params[i].name != b.params[i].name) return "dataset property name changed";
    if (a.params[i].size != b.params[i].size || a.params[i].type_word != b.params[i].type_word ||
        a.params[i].payload != b.params[i].payload) {
      return "dataset property " + a.params[i].name + " changed";
    }
  }
  if (a.records.size() != b.records.size()) return "record count changed";
  for (size_t r = 0; r < a.records.size(); ++r) {
    const auto& x = a.records[r];
    const auto& y = b.records[r];
    const std::string at = "record " + std::to_string(r + 1) + ": ";
    if (x.state != y.state) return at + "state changed";
    if (x.values.size() != y.values.size()) return at + "value count changed";
    for (size_t v = 0; v < x.values.size(); ++v) {
      if (!SameValue(x.values[v], y.values[v])) {
        return at + "value of field " + std::to_string(v) + " changed";
      }
    }
  }
  return {};
}

// The bytes of a stored record, cut where the binary form frames them: the
// state byte and the null flags, then the bytes of each stored value (empty
// for a field with no value stored).
struct StoredCells {
  std::string_view head;
  std::vector<std::string_view> values;
};

bool IsPackedFixed(const FieldDef& field) {
  return field.kind == packet::FieldKind::kFixed && field.size == packet::kPackedFixedSize;
}

// False when the record does not frame as its fields say; the decoder took
// it, so that is a finding in itself.
bool CutRecord(std::string_view bytes, const std::vector<FieldDef>& fields, StoredCells* cells) {
  const size_t head = 1 + packet::NullFlagBytes(fields.size());
  if (bytes.size() < head) return false;
  cells->head = bytes.substr(0, head);
  cells->values.assign(fields.size(), std::string_view());
  packet::ByteReader reader(bytes.substr(head));
  for (size_t i = 0; i < fields.size(); ++i) {
    const unsigned flag = (static_cast<unsigned char>(bytes[1 + i / 4]) >> (2 * (i % 4))) & 3;
    if (flag != packet::kNullFlagStored) continue;
    const size_t start = reader.pos();
    std::string_view taken;
    if (IsPackedFixed(fields[i])) {
      if (!reader.Take(packet::kPackedFixedValueBytes, &taken)) return false;
    } else if ((fields[i].type_word & (packet::kTypeVarying | packet::kTypeArray)) == 0) {
      if (!reader.Take(fields[i].size, &taken)) return false;
    } else {
      packet::FrameReader frames(reader);
      packet::FramedValue framed;
      if (!frames.Read({fields[i].size, fields[i].type_word}, 0, &framed)) return false;
    }
    cells->values[i] = reader.Slice(start);
  }
  return reader.left() == 0;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < 24; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[static_cast<unsigned char>(bytes[i]) >> 4];
    text += kDigits[static_cast<unsigned char>(bytes[i]) & 0xF];
  }
  if (bytes.size() > 24) text += " ...";
  return text;
}

// Whether `written`, the writer's own bytes for a value the reader read
// from `read`, differs from them only as BinaryCodec.h says the reader takes
// spellings the writer never uses.
bool SpelledOtherwise(const FieldDef& field, std::string_view read, std::string_view written) {
  const packet::FieldKindInfo& kind = packet::KindInfo(field.kind);
  if (field.kind == packet::FieldKind::kBoolean) {
    // Any non-zero word is true; true is written as kBooleanTrue.
    return read.size() == written.size() && packet::ReadLittleEndian(read) != 0 &&
           written.size() == sizeof packet::kBooleanTrue &&
           packet::ReadLittleEndian(written) == packet::kBooleanTrue;
  }
  if (kind.value_class == packet::ValueClass::kText && !kind.is_blob) {
    // The empty string of length 0; written as one 00 unit.
    const bool wide = kind.coding == packet::TextCoding::kUtf16Le;
    const std::string_view unit =
        wide ? packet::kEmptyWideStringStored : packet::kEmptyStringStored;
    return read.size() == field.size && read.find_first_not_of('\0') == std::string_view::npos &&
           written.size() == field.size + unit.size() &&
           packet::ReadLittleEndian(written.substr(0, field.size)) == unit.size() &&
           written.substr(field.size) == unit;
  }
  if (IsPackedFixed(field)) {
    // 00 00 where the precision and places are repeated after the digits
    // (seen once, in a file's last value); written with them.
    return read.size() == packet::kPackedFixedValueBytes && written.size() == read.size() &&
           read.substr(0, 12) == written.substr(0, 12) &&
           read.substr(12, 2) == std::string(2, '\0') && written[12] == written[0] &&
           written[13] == written[1] && read.substr(14) == written.substr(14);
  }
  return false;
}

// The sum of the sizes of the stored records that `source` holds.
size_t RecordBytes(const packet::RecordSource& source) {
  size_t total = 0;
  for (size_t r = 0; r < source.size(); ++r) total += source.BinaryRecordBytes(r).size();
  return total;
}

// The packet `decoded` (read in place from `input`) with its records held by
// the store itself, through the writer: see CheckRoundTrip.
std::string CheckOwnStore(const Codec& codec, const Packet& decoded, std::string_view input) {
  const std::string name = std::string(codec.name) + " with the records held by the store: ";
  const packet::RecordSource* read =
      decoded.records.empty() ? nullptr : decoded.records.SourceOf(0);
  if (!decoded.records.empty() && read == nullptr) {
    return std::string(codec.name) + ": the decoded records are not read in place";
  }
  Packet own;
  own.form = decoded.form;
  own.binary_version = decoded.binary_version;
  own.fields = decoded.fields;
  own.params = decoded.params;
  for (const packet::StoredRecord& record : decoded.records) own.records.push_back(record);
  if (!own.records.empty() && own.records.SourceOf(0) != nullptr) {
    return name + "the copied records are still read from the input";
  }
  std::string written;
  if (const Status status = codec.encode(own, &written); !status.ok()) {
    return name + "a decoded packet does not encode: " + status.message();
  }
  Packet again;
  if (const packet::DecodeResult result = codec.decode(written, &again); !result.ok) {
    return name + "its output does not decode: " + result.Describe();
  }
  if (std::string changed = ComparePackets(decoded, again); !changed.empty()) {
    return name + "decode(encode(p)) differs from p: " + changed;
  }
  if (decoded.records.empty()) {
    return written == input ? std::string() : name + "the header or the metadata changed";
  }
  const packet::RecordSource* rewritten = again.records.SourceOf(0);
  if (rewritten == nullptr) return name + "its records are not read in place";
  const size_t read_bytes = RecordBytes(*read);
  const size_t written_bytes = RecordBytes(*rewritten);
  if (read_bytes > input.size() || written_bytes > written.size() ||
      input.substr(0, input.size() - read_bytes) !=
          std::string_view(written).substr(0, written.size() - written_bytes)) {
    return name + "the header or the metadata changed";
  }
  StoredCells before, after;
  for (size_t r = 0; r < decoded.records.size(); ++r) {
    const std::string_view from = read->BinaryRecordBytes(r);
    const std::string_view to = rewritten->BinaryRecordBytes(r);
    if (from == to) continue;
    const std::string at = name + "record " + std::to_string(r + 1) + ": ";
    if (!CutRecord(from, decoded.fields, &before)) return at + "the input's record does not frame";
    if (!CutRecord(to, decoded.fields, &after)) return at + "the written record does not frame";
    if (before.head != after.head) {
      return at + "state or null flags written " + Hex(after.head) + " for " + Hex(before.head);
    }
    for (size_t i = 0; i < decoded.fields.size(); ++i) {
      if (before.values[i] == after.values[i]) continue;
      if (SpelledOtherwise(decoded.fields[i], before.values[i], after.values[i])) continue;
      return at + "field " + std::to_string(i) + " (" + decoded.fields[i].name + ") written " +
             Hex(after.values[i]) + " for " + Hex(before.values[i]);
    }
  }
  return {};
}

}  // namespace

std::string CheckRoundTrip(const Codec& codec, std::string_view input) {
  const std::string name = codec.name;
  Packet decoded;
  const packet::DecodeResult result = codec.decode(input, &decoded);
  if (!result.ok) {
    if (result.reason.empty()) return name + ": a failed decode gives no reason";
    return IsEmpty(decoded) ? std::string() : name + ": a failed decode left a packet behind";
  }

  std::string first;
  Status status = codec.encode(decoded, &first);
  if (!status.ok()) return name + ": a decoded packet does not encode: " + status.message();
  if (codec.reencodes_input_exactly && first != input) {
    size_t at = 0;
    while (at < first.size() && at < input.size() && first[at] == input[at]) ++at;
    return name + ": re-encoding changed the bytes from offset " + std::to_string(at) + " (" +
           std::to_string(input.size()) + " bytes in, " + std::to_string(first.size()) + " out)";
  }

  Packet again;
  const packet::DecodeResult second_result = codec.decode(first, &again);
  if (!second_result.ok) {
    return name + ": its own output does not decode: " + second_result.Describe();
  }
  if (std::string changed = ComparePackets(decoded, again); !changed.empty()) {
    return name + ": decode(encode(p)) differs from p: " + changed;
  }
  std::string second;
  status = codec.encode(again, &second);
  if (!status.ok()) return name + ": a re-decoded packet does not encode: " + status.message();
  if (second != first) return name + ": encoding is not stable";
  if (codec.reads_records_in_place) return CheckOwnStore(codec, decoded, input);
  return {};
}

// Aborting makes a broken round trip end the process abnormally, which a fuzzer reports together
// with the input.
void RequireRoundTrip(const Codec& codec, std::string_view input) {
  const std::string failure = CheckRoundTrip(codec, input);
  if (failure.empty()) return;
  std::fprintf(stderr, "round trip broken: %s\n", failure.c_str());
  std::abort();
}

// ---------------------------------------------------------------------------
// Across the forms.

namespace {

using packet::FieldKind;
using packet::Property;

// The text of each property that has one, by name, and the kept XML
// attributes when `with_extras`. Round-trip properties (which the XML form
// writes as PARAM children) under "PARAM " and their name, as the Type and
// the Value of their PARAM.
std::map<std::string, std::string> PropertyTexts(const FieldDef& field, bool with_extras) {
  std::map<std::string, std::string> texts;
  for (const Property& property : field.properties) {
    std::string text;
    if (packet::xml::IsRoundTripProperty(property)) {
      std::string type;
      if (packet::xml::RenderRoundTripParam(property, &type, &text) ==
          packet::xml::PropertyText::kRendered) {
        texts.emplace("PARAM " + property.name, type + " " + text);
      }
      continue;
    }
    if (packet::xml::RenderPropertyText(property, &text) == packet::xml::PropertyText::kRendered) {
      texts.emplace(property.name, text);
    }
  }
  if (with_extras) {
    for (const auto& [name, value] : field.xml_extra_attributes) texts.emplace(name, value);
  }
  return texts;
}

std::string CompareFieldsAcross(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b,
                                bool into_xml, const std::string& where) {
  if (a.size() != b.size()) return where + "field count changed";
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string at = where + "field " + std::to_string(i) + " (" + a[i].name + "): ";
    if (a[i].name != b[i].name) return at + "name changed to " + b[i].name;
    if (a[i].kind != b[i].kind) return at + "kind changed";
    // The XML form has no attribute for bit 0x0010, and leaves it out as
    // the engine's XML does.
    const uint16_t kept =
        into_xml ? static_cast<uint16_t>(a[i].attributes & ~packet::xml::kAttrLeftOutOfXml)
                 : a[i].attributes;
    if (kept != b[i].attributes) return at + "attributes changed";
    if (a[i].part_of != b[i].part_of) return at + "the nested field it is a part of changed";
    // From XML the kept attributes stay behind; into XML they are where the
    // reader puts attributes it does not know.
    const auto before = PropertyTexts(a[i], false);
    const auto after = PropertyTexts(b[i], into_xml);
    for (const auto& [name, text] : before) {
      const auto found = after.find(name);
      if (found == after.end()) return at + "property " + name + " lost";
      if (found->second != text) return at + "property " + name + " changed";
    }
    for (const auto& [name, text] : after) {
      if (!before.contains(name) && name != "SUBTYPE" && name != "WIDTH") {
        return at + "property " + name + " appeared";
      }
    }
    if (std::string nested = CompareFieldsAcross(a[i].children, b[i].children, into_xml, at);
        !nested.empty()) {
      return nested;
    }
  }
  return {};
}

// The params with a text form, in order.
std::vector<std::pair<std::string, std::string>> ParamTexts(const Packet& packet) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Property& param : packet.params) {
    std::string text;
    if (packet::xml::RenderPropertyText(param, &text) == packet::xml::PropertyText::kRendered) {
      texts.emplace_back(param.name, text);
    }
  }
  return texts;
}

// What the binary form makes of `value` of `field` (whose framing is that of
// the binary packet): 8-bit text through Windows-1252, fixed bytes padded.
Value AsBinaryKeepsIt(const FieldDef& field, const Value& value) {
  // Null when the value holds no string; numbers and empty cells are expected unchanged.
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return value;
  const FieldKind kind = field.kind;
  if (kind == FieldKind::kString || kind == FieldKind::kMemo) {
    // Going there and back gives the text the other packet should hold, so characters lost to the
    // 8-bit form are not reported as a difference.
    return packet::Windows1252ToUtf8(packet::Utf8ToWindows1252(*text));
  }
  // Applies to fields of fixed size, without the varying flag: 5 bytes in a field of size 8 get 3
  // padding bytes. Values that already fill the field stay as they are.
  if (kind == FieldKind::kBytes && (field.type_word & packet::kTypeVarying) == 0 &&
      text->size() < field.size) {
    return *text + std::string(field.size - text->size(), packet::kFixedBytesPadding);
  }
  return value;
}

// What the XML form makes of `value` of `field` in a record of `state`: XML
// has one null, and a blob or memo without an attribute in a version made
// by an edit is one the edit left unchanged.
Value AsXmlKeepsIt(const FieldDef& field, uint8_t state, const Value& value) {
  if (!packet::IsNull(value)) return value;
  if ((state & packet::kRowModified) != 0 && packet::KindInfo(field.kind).is_blob) {
    return packet::Unchanged{};
  }
  return std::monostate{};
}

std::string CompareAcross(const Packet& a, const Packet& b, bool into_xml) {
  if (std::string fields = CompareFieldsAcross(a.fields, b.fields, into_xml, ""); !fields.empty()) {
    return fields;
  }
  if (ParamTexts(a) != ParamTexts(b)) return "dataset properties changed";
  if (a.records.size() != b.records.size()) return "record count changed";
  packet::StoredRecord x, y;
  for (size_t r = 0; r < a.records.size(); ++r) {
    a.records.Load(r, &x);
    b.records.Load(r, &y);
    const std::string at = "record " + std::to_string(r + 1) + ": ";
    if (x.state != y.state) return at + "state changed";
    if (x.values.size() != y.values.size()) return at + "value count changed";
    for (size_t v = 0; v < x.values.size(); ++v) {
      const Value expected = into_xml ? AsXmlKeepsIt(a.fields[v], x.state, x.values[v])
                                      : AsBinaryKeepsIt(b.fields[v], x.values[v]);
      if (!SameValue(expected, y.values[v])) {
        return at + "value of field " + std::to_string(v) + " changed";
      }
    }
  }
  return {};
}

// For a binary packet `decoded` (whose own binary bytes are `before`), what
// XmlFormLosses says against what binary, XML, binary does to it;
// `from_xml` is what the XML reader made of the XML writer's output, or
// nothing when the writer refused.
std::string CheckLossesListed(const Packet& decoded, const std::string& before,
                              const std::optional<Packet>& from_xml) {
  const std::vector<std::string> losses = packet::XmlFormLosses(decoded);
  std::optional<std::string> after;
  std::string reason;
  if (!from_xml) {
    reason = "the XML writer refuses it";
  } else {
    std::string bytes;
    if (const Status status = packet::EncodeBinary(*from_xml, &bytes); status.ok()) {
      after = std::move(bytes);
    } else {
      reason = "read back from XML the binary writer refuses it: " + status.message();
    }
  }
  const bool same = after && *after == before;
  if (losses.empty() && !same) {
    if (after) {
      size_t at = 0;
      while (at < before.size() && at < after->size() && before[at] == (*after)[at]) ++at;
      reason = "its bytes change from offset " + std::to_string(at);
    }
    return "XmlFormLosses lists nothing, and through XML " + reason;
  }
  if (!losses.empty() && same) {
    return "XmlFormLosses lists \"" + losses.front() +
           "\", and through XML the bytes stay the same";
  }
  return {};
}

}  // namespace

std::string CheckCrossForm(const Codec& from, const Codec& to, std::string_view input) {
  const std::string name = std::string(from.name) + " to " + to.name;
  Packet decoded;
  if (!from.decode(input, &decoded).ok) return {};  // CheckRoundTrip looks at failures
  const bool into_xml = std::string_view(to.name) == "xml";
  std::string written = "left over";
  const Status status = to.encode(decoded, &written);
  std::optional<Packet> again;
  if (!status.ok()) {
    if (status.message().empty()) return name + ": a refusal gives no reason";
    if (!written.empty()) return name + ": a refusal left output behind";
  } else {
    again.emplace();
    const packet::DecodeResult result = to.decode(written, &*again);
    if (!result.ok) return name + ": the output does not decode: " + result.Describe();
    if (std::string changed = CompareAcross(decoded, *again, into_xml); !changed.empty()) {
      return name + ": the other form changed the packet: " + changed;
    }
  }
  if (into_xml) {
    std::string before;
    if (const Status own = from.encode(decoded, &before); !own.ok()) {
      return name + ": a decoded packet does not encode: " + own.message();
    }
    if (std::string untrue = CheckLossesListed(decoded, before, again); !untrue.empty()) {
      return name + ": " + untrue;
    }
  }
  return {};
}

void RequireCrossForm(const Codec& from, const Codec& to, std::string_view input) {
  const std::string failure = CheckCrossForm(from, to, input);
  if (failure.empty()) return;
  std::fprintf(stderr, "cross-form round trip broken: %s\n", failure.c_str());
  std::abort();
}

}  // namespace tambrel::fuzz
