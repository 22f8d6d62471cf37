// Writing the XML form: the one-line shape, handed out a piece at a time. Every
// choice the writer makes is checked against what the reader (XmlDecoder.cpp)
// accepts, so that written packets read back as written.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/StopRequest.h"
#include "packet/EncodedPieces.h"
#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"
#include "packet/XmlCodec.h"
#include "packet/xml/XmlFieldDeclaration.h"
#include "packet/xml/XmlProperties.h"
#include "packet/xml/XmlText.h"
#include "packet/xml/XmlValues.h"

namespace tambrel::packet {
namespace {

using xml::FieldDeclaration;
using xml::Quoted;

// The reader keeps nothing of the XML declaration or of the root's attributes, so this text is the
// same for every packet. It must name Version "2.0", the one the reader takes, and the encoding
// that the rest is written in.
constexpr std::string_view kProlog =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0">)";
constexpr const char* kTextAfterNul = "holds text after a NUL character, which XML cannot carry";
constexpr uint8_t kKnownRowStates = kRowSuperseded | kRowDeleted | kRowInserted | kRowModified;

using Attributes = std::vector<std::pair<std::string, std::string>>;

Status Invalid(std::string message) { return Status::InvalidArgument(message); }

// Returns the first match, as a view into `attributes` that is good only until the list next
// changes. WriteField therefore takes the views it passes on after its last addition to the list.
std::optional<std::string_view> Find(const Attributes& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Names must be XML names and distinct; values must be text XML carries
// (UnwritableTextReason). `where` says
// whose attributes they are, for the message.
Status CheckAttributes(const Attributes& attributes, const std::string& where) {
  std::unordered_set<std::string_view> names;
  for (const auto& [key, value] : attributes) {
    if (!xml::IsXmlName(key)) return Invalid(where + ": " + Quoted(key) + " is no XML name");
    if (!names.insert(key).second) return Invalid(where + ": attribute " + Quoted(key) + " twice");
    if (std::string reason = xml::UnwritableTextReason(value); !reason.empty()) {
      return Invalid(where + ": " + Quoted(key) + " " + reason);
    }
  }
  return Status::Ok();
}

// Attributes that passed CheckAttributes.
void AppendAttributes(std::string& out, const Attributes& attributes) {
  // Names go out unescaped, since an XML name holds no character that needs it; only the values
  // are escaped.
  for (const auto& [key, value] : attributes) {
    out += ' ';
    out += key;
    out += "=\"";
    const bool written = xml::AppendEscaped(out, value);
    (void)written;  // CheckAttributes refused every value it could not write
    out += '"';
  }
}

// Raw XML kept from a read FIELD must still parse as XML where it goes.
bool IsWellFormedFragment(std::string_view raw) {
  // The parser would take a NUL for the end and leave what follows unchecked, and it does not
  // verify UTF-8, so both are tested before it runs.
  if (raw.find('\0') != std::string_view::npos || !IsValidUtf8(raw)) return false;
  pugi::xml_document fragment;
  // The fragment option allows several elements side by side and bare text, both of which
  // ReadField may have kept. load_buffer parses a copy, so `raw` is not changed.
  return static_cast<bool>(fragment.load_buffer(
      raw.data(), raw.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8));
}

// The FIELD's attrname for `field`, and whether a fieldname goes before it:
// its xml_attrname when it has one; at the top level, where the attrname
// names the field's ROW attribute, its name when that is an XML name, else
// the name with blanks made '_' (as the engine makes "SUM OF Quantity"
// "SUM_OF_Quantity"), which must then be one; below it, the name.
Status FieldAttrname(const FieldDef& field, int depth, std::string* attrname,
                     bool* with_fieldname) {
  const std::string where = "field " + Quoted(field.name);
  const auto usable = [depth](std::string_view name) {
    return depth > 0 || (xml::IsXmlName(name) && name != "RowState");
  };
  if (!field.xml_attrname.empty()) {
    if (!usable(field.xml_attrname)) {
      return Invalid(where + ": its attrname " + Quoted(field.xml_attrname) +
                     " cannot be an XML attribute of a row");
    }
    *attrname = field.xml_attrname;
    *with_fieldname = true;
    return Status::Ok();
  }
  *with_fieldname = false;
  if (usable(field.name)) {
    *attrname = field.name;
    return Status::Ok();
  }
  std::string derived = field.name;
  std::replace(derived.begin(), derived.end(), ' ', '_');
  if (derived == field.name || !usable(derived)) {
    return Invalid(
        where + ": the name cannot be an XML attribute of a row" +
        (derived == field.name ? std::string() : ", nor can " + Quoted(derived) + " made of it"));
  }
  *attrname = std::move(derived);
  *with_fieldname = true;
  return Status::Ok();
}

class Writer {
 public:
  explicit Writer(PieceWriter& writer) : writer_(writer), out_(writer.bytes()) {}

  Status Write(const Packet& packet);

 private:
  // `row_names`, for the top level: the ROW attribute of each field.
  Status WriteFields(const std::vector<FieldDef>& fields, int depth,
                     std::vector<FieldDeclaration>* declarations,
                     std::vector<std::string>* row_names);
  Status WriteField(const FieldDef& field, int depth, FieldDeclaration* declaration,
                    std::string* attrname);
  // The PARAM children of the round-trip properties of `field`, appended
  // to `*children`.
  Status RoundTripParams(const FieldDef& field, const std::string& where, std::string* children);
  Status WriteParams(const std::vector<Property>& params);
  Status WriteRows(const Packet& packet, const std::vector<FieldDeclaration>& declarations,
                   const std::vector<std::string>& row_names);

  PieceWriter& writer_;
  std::string& out_;  // the writer's buffer
};

Status Writer::Write(const Packet& packet) {
  out_ += kProlog;
  out_ += "<METADATA><FIELDS>";
  std::vector<FieldDeclaration> declarations;
  std::vector<std::string> row_names;
  if (Status s = WriteFields(packet.fields, 0, &declarations, &row_names); !s.ok()) return s;
  out_ += "</FIELDS>";
  if (Status s = WriteParams(packet.params); !s.ok()) return s;
  out_ += "</METADATA><ROWDATA>";
  if (Status s = WriteRows(packet, declarations, row_names); !s.ok()) return s;
  out_ += "</ROWDATA></DATAPACKET>";
  return writer_.Finish();
}

Status Writer::WriteFields(const std::vector<FieldDef>& fields, int depth,
                           std::vector<FieldDeclaration>* declarations,
                           std::vector<std::string>* row_names) {
  std::unordered_set<std::string_view> names;
  // attrname -> the field that has it: the reader keys values by attrname.
  std::unordered_map<std::string, std::string_view> attrnames;
  for (const FieldDef& field : fields) {
    if (!names.insert(field.name).second) {
      return Invalid("two fields named " + Quoted(field.name));
    }
    FieldDeclaration declaration;
    std::string attrname;
    if (Status s = WriteField(field, depth, &declaration, &attrname); !s.ok()) return s;
    if (const auto [at, inserted] = attrnames.emplace(attrname, field.name); !inserted) {
      return Invalid("field " + Quoted(field.name) + ": its attrname " + Quoted(attrname) +
                     " is that of field " + Quoted(at->second) + " too");
    }
    if (declarations) declarations->push_back(declaration);
    if (row_names) row_names->push_back(std::move(attrname));
  }
  return Status::Ok();
}

Status Writer::WriteField(const FieldDef& field, int depth, FieldDeclaration* declaration,
                          std::string* attrname) {
  const std::string where = "field " + Quoted(field.name);
  if (depth > xml::kMaxFieldDepth) return Invalid(where + " is nested too deep");
  if (field.name.empty()) return Invalid("a field without a name");
  // The binary form lists the parts of nested records and arrays after
  // them; the XML form of those is not known.
  if (field.is_part()) {
    return Invalid(where +
                   " is a part of a nested record or an array, which the XML form "
                   "cannot declare");
  }
  bool with_fieldname = false;
  if (Status s = FieldAttrname(field, depth, attrname, &with_fieldname); !s.ok()) return s;
  std::string_view keyword = KindInfo(field.kind).xml_keyword;
  if (keyword.empty()) return Invalid(where + " is of a kind the XML form cannot declare");
  if (!field.xml_fieldtype.empty()) {
    // Written back as read; it must be one that reads as this field's kind.
    if (!xml::FieldtypeReadAs(field.xml_fieldtype)) {
      return Invalid(where + ": fieldtype " + Quoted(field.xml_fieldtype) +
                     " is not one read as the kind of another");
    }
    keyword = field.xml_fieldtype;
  }

  Attributes attributes;
  if (with_fieldname) attributes.emplace_back("fieldname", field.name);
  attributes.emplace_back("attrname", *attrname);
  attributes.emplace_back("fieldtype", std::string(keyword));
  static constexpr std::pair<const char*, uint16_t> kFlags[] = {
      {"required", kAttrRequired},
      {"readonly", kAttrReadOnly},
      {"hidden", kAttrHidden},
      {"linkfield", kAttrLink},
  };
  uint16_t known_bits = xml::kAttrLeftOutOfXml;  // left out, as the engine does
  for (const auto& [name, bit] : kFlags) {
    if ((field.attributes & bit) != 0) attributes.emplace_back(name, "true");
    known_bits |= bit;
  }
  if ((field.attributes & ~known_bits) != 0) {
    return Invalid(where + " has attribute bits " + std::to_string(field.attributes & ~known_bits) +
                   ", which the XML form cannot hold");
  }
  const size_t flags_written = attributes.size();
  std::string params;  // the PARAM children
  if (Status s = RoundTripParams(field, where, &params); !s.ok()) return s;
  for (const Property& property : field.properties) {
    if (xml::IsRoundTripProperty(property)) continue;
    std::string text;
    switch (xml::RenderPropertyText(property, &text)) {
      case xml::PropertyText::kRendered:
        attributes.emplace_back(property.name, std::move(text));
        break;
      case xml::PropertyText::kNoTextForm:
        break;  // floats, dates, bytes: the XML form has no place for them
      case xml::PropertyText::kMalformed:
        return Invalid(where + ": property " + Quoted(property.name) +
                       " is not framed as its type says");
      case xml::PropertyText::kTextAfterNul:
        return Invalid(where + ": property " + Quoted(property.name) + " " + kTextAfterNul);
    }
  }
  // The reader tells these kinds by SUBTYPE and WIDTH; a definition built in
  // memory may lack them.
  if (const std::string_view subtype = KindInfo(field.kind).subtype;
      !subtype.empty() && !Find(attributes, "SUBTYPE")) {
    attributes.emplace_back("SUBTYPE", std::string(subtype));
  }
  if (field.kind == FieldKind::kBytes && (field.type_word & kTypeVarying) == 0 &&
      !Find(attributes, "WIDTH")) {
    attributes.emplace_back("WIDTH", std::to_string(field.size));
  }
  for (const auto& extra : field.xml_extra_attributes) attributes.push_back(extra);
  if (Status s = CheckAttributes(attributes, where); !s.ok()) return s;
  // The reader takes these names as the flags whatever wrote them.
  for (size_t i = flags_written; i < attributes.size(); ++i) {
    for (const auto& [name, bit] : kFlags) {
      if (attributes[i].first == name) {
        return Invalid(where + ": property " + Quoted(name) + " would read back as the flag");
      }
    }
  }

  if (std::string reason = xml::ResolveFieldDeclaration(keyword, Find(attributes, "SUBTYPE"),
                                                        Find(attributes, "WIDTH"),
                                                        Find(attributes, "DECIMALS"), declaration);
      !reason.empty()) {
    return Invalid(where + ": " + reason);
  }
  if (declaration->kind != field.kind) {
    if (!field.xml_fieldtype.empty()) {
      return Invalid(where + ": its fieldtype " + Quoted(field.xml_fieldtype) +
                     " does not agree with its kind");
    }
    return Invalid(where + ": its SUBTYPE does not agree with its kind");
  }
  if (!field.xml_extra_children.empty() && !IsWellFormedFragment(field.xml_extra_children)) {
    return Invalid(where + ": its kept child elements are not well-formed XML");
  }

  out_ += "<FIELD";
  AppendAttributes(out_, attributes);
  if (params.empty() && field.children.empty() && field.xml_extra_children.empty()) {
    out_ += "/>";
    return Status::Ok();
  }
  out_ += '>';
  out_ += params;
  if (!field.children.empty()) {
    out_ += "<FIELDS>";
    if (Status s = WriteFields(field.children, depth + 1, nullptr, nullptr); !s.ok()) return s;
    out_ += "</FIELDS>";
  }
  out_ += field.xml_extra_children;
  out_ += "</FIELD>";
  return Status::Ok();
}

Status Writer::RoundTripParams(const FieldDef& field, const std::string& where,
                               std::string* children) {
  for (const Property& property : field.properties) {
    if (!xml::IsRoundTripProperty(property)) continue;
    std::string type, value;
    switch (xml::RenderRoundTripParam(property, &type, &value)) {
      case xml::PropertyText::kRendered:
        break;
      case xml::PropertyText::kNoTextForm:
        continue;  // no PARAM Type is known for its framing: left out
      case xml::PropertyText::kMalformed:
        return Invalid(where + ": property " + Quoted(property.name) +
                       " is not framed as its type says");
      case xml::PropertyText::kTextAfterNul:
        return Invalid(where + ": property " + Quoted(property.name) + " " + kTextAfterNul);
    }
    // A PARAM without a name would not read back as a property.
    if (property.name.empty()) return Invalid(where + ": a round-trip property without a name");
    const Attributes attributes = {{"Name", property.name},
                                   {"Value", std::move(value)},
                                   {"Type", type},
                                   {"Roundtrip", "True"}};
    if (Status s = CheckAttributes(attributes, where + ": PARAM " + Quoted(property.name));
        !s.ok()) {
      return s;
    }
    *children += "<PARAM";
    AppendAttributes(*children, attributes);
    *children += "/>";
  }
  return Status::Ok();
}

Status Writer::WriteParams(const std::vector<Property>& params) {
  Attributes attributes;
  for (const Property& param : params) {
    std::string text;
    switch (xml::RenderPropertyText(param, &text)) {
      case xml::PropertyText::kRendered:
        break;
      case xml::PropertyText::kNoTextForm:
        // Left out without an error. When no param has a text form, the whole PARAMS element is
        // left out as well.
        continue;
      case xml::PropertyText::kMalformed:
        return Invalid("param " + Quoted(param.name) + " is not framed as its type says");
      case xml::PropertyText::kTextAfterNul:
        return Invalid("param " + Quoted(param.name) + " " + kTextAfterNul);
    }
    // A trial run of the reader's conversion: the property it produces is thrown away, and only
    // the reason counts.
    std::vector<Property> read_back;
    if (std::string reason = xml::ParamFromText(param.name, text, &read_back); !reason.empty()) {
      return Invalid("param " + Quoted(param.name) + ": " + reason);
    }
    attributes.emplace_back(param.name, std::move(text));
  }
  // A PARAMS without attributes would not read back as a param list at all.
  if (attributes.empty()) return Status::Ok();
  if (Status s = CheckAttributes(attributes, "PARAMS"); !s.ok()) return s;
  out_ += "<PARAMS";
  AppendAttributes(out_, attributes);
  out_ += "/>";
  return Status::Ok();
}

Status Writer::WriteRows(const Packet& packet, const std::vector<FieldDeclaration>& declarations,
                         const std::vector<std::string>& row_names) {
  const std::vector<FieldDef>& fields = packet.fields;
  StoredRecord record;  // reused for every record
  std::string text;     // reused for every value
  // For values left out as unchanged that the XML form cannot leave out:
  // the versions each record replaced (found when first needed), and the
  // record's values with those filled in.
  std::optional<std::vector<uint32_t>> replaced;
  std::vector<Value> filled;
  for (size_t r = 0; r < packet.records.size(); ++r) {
    if (StopRequested() != 0) return Status::IOError(kStoppedOnRequest);
    packet.records.Load(r, &record);
    const auto where = [r] { return "record " + std::to_string(r + 1); };
    if ((record.state & ~kKnownRowStates) != 0) {
      return Invalid(where() + " has row state " + std::to_string(record.state) +
                     ", which the XML form cannot hold");
    }
    if (record.values.size() != fields.size()) {
      return Invalid(where() + " has " + std::to_string(record.values.size()) + " values for " +
                     std::to_string(fields.size()) + " fields");
    }
    out_ += "<ROW";
    if (record.state != 0) {
      out_ += " RowState=\"";
      out_ += std::to_string(record.state);
      out_ += '"';
    }
    // An absent attribute of a blob or memo in a version made by an edit
    // is a value the edit left unchanged. Any other value left out (binary
    // has them) would read back as null: it is written as what it stands for.
    const bool modified = (record.state & kRowModified) != 0;
    const auto left_out_in_xml = [&](size_t i) {
      return modified && KindInfo(fields[i].kind).is_blob;
    };
    bool fill = false;
    for (size_t i = 0; i < fields.size(); ++i) {
      fill = fill || (IsUnchanged(record.values[i]) && !left_out_in_xml(i));
    }
    if (fill) {
      if (!replaced) replaced = ReplacedVersions(packet);
      filled = record.values;
      FillUnchanged(packet, *replaced, r, &filled);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      const bool stands_for_another = IsUnchanged(record.values[i]) && !left_out_in_xml(i);
      const Value& value = stands_for_another ? filled[i] : record.values[i];
      if (IsNull(value) || IsUnchanged(value)) continue;
      if (IsNestedKind(fields[i].kind)) {
        return Invalid(where() + ": field " + Quoted(fields[i].name) +
                       " is nested; its values are not supported");
      }
      // Text goes out escaped straight from the record: the escaper checks
      // it as FormatValue would.
      const std::string* held = std::get_if<std::string>(&value);
      if (held != nullptr && ClassOf(fields[i].kind) == ValueClass::kText) {
        out_ += ' ';
        out_ += row_names[i];
        out_ += "=\"";
        if (!xml::AppendEscaped(out_, *held)) {
          return Invalid(where() + ": field " + Quoted(fields[i].name) + " " +
                         xml::UnwritableTextReason(*held));
        }
        out_ += '"';
        continue;
      }
      text.clear();
      if (std::string reason =
              xml::FormatValue(fields[i].kind, declarations[i].decimals, value, &text);
          !reason.empty()) {
        return Invalid(where() + ": field " + Quoted(fields[i].name) + " " + reason);
      }
      // Numbers, dates, times, flags, hex digits and base64 are plain
      // ASCII, with nothing to escape.
      out_ += ' ';
      out_ += row_names[i];
      out_ += "=\"";
      out_ += text;
      out_ += '"';
    }
    out_ += "/>";
    if (Status s = writer_.AtBoundary(); !s.ok()) return s;
  }
  return Status::Ok();
}

// Room for the likely size up front, so that a large packet is not copied
// each time the text outgrows its buffer: every value at its widest, and its
// name, quotes and row tags. Only a hint.
size_t LikelySizeOfXml(const Packet& packet) {
  size_t names = 0;
  for (const FieldDef& field : packet.fields) names += field.name.size() + 4;
  const uint64_t likely = uint64_t{1} << 16 | (packet.records.WidestFileSize() +
                                               uint64_t{packet.records.size()} * (names + 8));
  return static_cast<size_t>(std::min<uint64_t>(likely, std::numeric_limits<size_t>::max() / 4));
}

}  // namespace

Status EncodeXml(const Packet& packet, PieceSink& sink, size_t piece_bytes) {
  PieceWriter writer(sink, piece_bytes, LikelySizeOfXml(packet));
  return Writer(writer).Write(packet);
}

Status EncodeXml(const Packet& packet, std::string* out) {
  out->clear();
  // One piece, the whole packet in the buffer reserved for it: in memory
  // there is nothing to gain from handing it out sooner.
  StringSink sink;
  Status status = EncodeXml(packet, sink, std::numeric_limits<size_t>::max());
  if (status.ok()) *out = std::move(sink.bytes());
  return status;
}

}  // namespace tambrel::packet
