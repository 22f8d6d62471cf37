/*
 * Checks that packets survive being decoded and encoded again, either within one form or from one
 * form to the other. The Check functions return an empty string when all is well and otherwise a
 * message about the first difference found; the Require functions turn such a message into an
 * abort. Within one form the comparison is strict, down to the bits of a double. Across the forms
 * it works on the text of the properties and allows for what the binary form is expected to
 * change.
 */
#include "RoundTrip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <variant>

#include "packet/BinaryFormat.h"
#include "packet/TextEncoding.h"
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

// Returns the first difference, or empty. `where` grows with the nesting, so a message reads like
// "field 2 (Lines): field 0 (Id): kind changed". Properties are compared by position, so a changed
// order counts as a difference too.
std::string CompareFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b,
                          const std::string& where) {
  if (a.size() != b.size()) return where + "field count changed";
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string at = where + "field " + std::to_string(i) + " (" + a[i].name + "): ";
    if (a[i].name != b[i].name) return at + "name changed to " + b[i].name;
    if (a[i].kind != b[i].kind) return at + "kind changed";
    if (a[i].attributes != b[i].attributes) return at + "attributes changed";
    if (a[i].properties.size() != b[i].properties.size()) return at + "property count changed";
    for (size_t p = 0; p < a[i].properties.size(); ++p) {
      const auto& x = a[i].properties[p];
      const auto& y = b[i].properties[p];
      if (x.name != y.name || x.size != y.size || x.type_word != y.type_word ||
          x.payload != y.payload) {
        return at + "property " + x.name + " changed";
      }
    }
    // Passing `at` as the new prefix keeps the path of the parents in the message.
    if (std::string nested = CompareFields(a[i].children, b[i].children, at); !nested.empty()) {
      return nested;
    }
  }
  return {};
}

// What decode(encode(p)) changed in p, or empty.
std::string ComparePackets(const Packet& a, const Packet& b) {
  if (std::string fields = CompareFields(a.fields, b.fields, ""); !fields.empty()) return fields;
  if (a.params.size() != b.params.size()) return "dataset property count changed";
  for (size_t i = 0; i < a.params.size(); ++i) {
    if (a.params[i].name != b.params[i].name) return "dataset property name changed";
    if (a.params[i].payload != b.params[i].payload) {
      return "dataset property " + a.params[i].name + " changed";
    }
  }
  if (a.records.size() != b.records.size()) return "record count changed";
  for (size_t r = 0; r < a.records.size(); ++r) {
    const auto& x = a.records[r];
    const auto& y = b.records[r];
    // Messages count records from 1, but fields and values from 0.
    const std::string at = "record " + std::to_string(r + 1) + ": ";
    if (x.state != y.state) return at + "state changed";
    // Has to come before the loop, which indexes both value lists with one counter.
    if (x.values.size() != y.values.size()) return at + "value count changed";
    for (size_t v = 0; v < x.values.size(); ++v) {
      if (!SameValue(x.values[v], y.values[v])) {
        return at + "value of field " + std::to_string(v) + " changed";
      }
    }
  }
  return {};
}

}  // namespace

// Takes the input through decode, encode, decode and encode: `input` to `decoded` to `first` to
// `again` to `second`. Input that does not decode passes as long as the failure is a proper one.
std::string CheckRoundTrip(const Codec& codec, std::string_view input) {
  const std::string name = codec.name;
  Packet decoded;
  const packet::DecodeResult result = codec.decode(input, &decoded);
  if (!result.ok) {
    // A proper failure has a reason and leaves the packet empty, so a caller never sees half a
    // packet.
    if (result.reason.empty()) return name + ": a failed decode gives no reason";
    return IsEmpty(decoded) ? std::string() : name + ": a failed decode left a packet behind";
  }

  std::string first;
  Status status = codec.encode(decoded, &first);
  if (!status.ok()) return name + ": a decoded packet does not encode: " + status.message();
  // Only some codecs promise the very same bytes. For the others `first` may differ from the
  // input, and the checks below compare against `decoded` and `first` instead.
  if (codec.reencodes_input_exactly && first != input) {
    // Ends at the first differing byte, or at the shorter length when one is the start of the
    // other: "abc" in and "abcd" out give offset 3.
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
  // Comparing the bytes as well catches differences that ComparePackets does not look at.
  if (second != first) return name + ": encoding is not stable";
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
// attributes when `with_extras`.
std::map<std::string, std::string> PropertyTexts(const FieldDef& field, bool with_extras) {
  std::map<std::string, std::string> texts;
  for (const Property& property : field.properties) {
    std::string text;
    // Properties without a text form are passed over, so their loss is not reported.
    if (packet::xml::RenderPropertyText(property, &text) == packet::xml::PropertyText::kRendered) {
      texts.emplace(property.name, text);
    }
  }
  if (with_extras) {
    // emplace does not overwrite, so a property of the same name wins over a kept attribute, and
    // the first of two equal names wins over the second.
    for (const auto& [name, value] : field.xml_extra_attributes) texts.emplace(name, value);
  }
  return texts;
}

// The rule is not symmetric: what `a` has must be in `b` with the same text, while `b` may add a
// SUBTYPE or WIDTH. A WIDTH that is new in `b` passes; one that goes from 40 to 20, or vanishes,
// does not.
std::string CompareFieldsAcross(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b,
                                bool into_xml, const std::string& where) {
  if (a.size() != b.size()) return where + "field count changed";
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string at = where + "field " + std::to_string(i) + " (" + a[i].name + "): ";
    if (a[i].name != b[i].name) return at + "name changed to " + b[i].name;
    if (a[i].kind != b[i].kind) return at + "kind changed";
    if (a[i].attributes != b[i].attributes) return at + "attributes changed";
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

// The params with a text form, in order; the change log left out when
// `without_log`.
std::vector<std::pair<std::string, std::string>> ParamTexts(const Packet& packet,
                                                            bool without_log) {
  // A vector, unlike the map for field properties, so that order and repeated names count in the
  // comparison.
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Property& param : packet.params) {
    if (without_log && param.name == "CHANGE_LOG") continue;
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

// Into XML, all stored records are compared one by one with their states. Into binary, the change
// log is left out and only the visible records are compared, in the order they are shown.
std::string CompareAcross(const Packet& a, const Packet& b, bool into_xml) {
  if (std::string fields = CompareFieldsAcross(a.fields, b.fields, into_xml, ""); !fields.empty()) {
    return fields;
  }
  if (ParamTexts(a, !into_xml) != ParamTexts(b, !into_xml)) return "dataset properties changed";
  if (into_xml) {
    if (a.records.size() != b.records.size()) return "record count changed";
    for (size_t r = 0; r < a.records.size(); ++r) {
      const std::string at = "record " + std::to_string(r + 1) + ": ";
      if (a.records[r].state != b.records[r].state) return at + "state changed";
      for (size_t v = 0; v < a.records[r].values.size(); ++v) {
        if (!SameValue(a.records[r].values[v], b.records[r].values[v])) {
          return at + "value of field " + std::to_string(v) + " changed";
        }
      }
    }
    return {};
  }
  // These are indexes into `records`, so the same shown record may sit at different stored
  // positions in the two packets.
  const std::vector<size_t> shown_a = packet::VisibleRecords(a);
  const std::vector<size_t> shown_b = packet::VisibleRecords(b);
  if (shown_a.size() != shown_b.size()) return "shown record count changed";
  for (size_t r = 0; r < shown_a.size(); ++r) {
    const auto& x = a.records[shown_a[r]].values;
    const auto& y = b.records[shown_b[r]].values;
    const std::string at = "shown record " + std::to_string(r + 1) + ": ";
    if (x.size() != y.size()) return at + "value count changed";
    for (size_t v = 0; v < x.size(); ++v) {
      // Only the value from `a` is converted, as `b` has already been through the binary form. The
      // field comes from `b` because the padding depends on the framing of the written packet.
      if (!SameValue(AsBinaryKeepsIt(b.fields[v], x[v]), y[v])) {
        return at + "value of field " + std::to_string(v) + " changed";
      }
    }
  }
  return {};
}

}  // namespace

// An encoder may refuse a packet the other form cannot hold, but then it has to give a reason and
// leave the output empty.
std::string CheckCrossForm(const Codec& from, const Codec& to, std::string_view input) {
  const std::string name = std::string(from.name) + " to " + to.name;
  Packet decoded;
  if (!from.decode(input, &decoded).ok) return {};  // CheckRoundTrip looks at failures
  // Filled beforehand so that an encoder which refuses without clearing its output is noticed.
  std::string written = "left over";
  const Status status = to.encode(decoded, &written);
  if (!status.ok()) {
    if (status.message().empty()) return name + ": a refusal gives no reason";
    return written.empty() ? std::string() : name + ": a refusal left output behind";
  }
  Packet again;
  const packet::DecodeResult result = to.decode(written, &again);
  if (!result.ok) return name + ": the output does not decode: " + result.Describe();
  // The codec's name picks the rules: any name but "xml" is compared as the binary form.
  const bool into_xml = std::string_view(to.name) == "xml";
  if (std::string changed = CompareAcross(decoded, again, into_xml); !changed.empty()) {
    return name + ": the other form changed the packet: " + changed;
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
