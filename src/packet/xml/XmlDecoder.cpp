// Reading the XML form. The writer is XmlEncoder.cpp.
//
// The rows, nearly all of a packet, are read straight from the text by
// RowScanner; pugixml parses the rest of the document (prolog, METADATA,
// PARAMS, what follows ROWDATA) with the rows cut out. Parsing the rows into
// a DOM cost, on a 300k-record file of 105.8 MB, a 105.8 MB copy for the
// in-place parse plus 133 MB of nodes (whatever the parse_* flags), so a
// load peaked at 417 MB; reading the rows from the text, it peaks at 178 MB,
// the text and the records. A parser of our own for the whole document would
// have to give pugixml's messages and positions for malformed XML, which
// the reader's messages are made of; here pugixml still judges every
// document the scanner does not take: any row it is unsure of, and any
// defect at all, sends the whole text through the full parse below, which
// gives the packet or the message as it always did.
#include "packet/XmlCodec.h"

#include <pugixml.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Ascii.h"
#include "base/StopRequest.h"
#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlFieldDeclaration.h"
#include "packet/xml/XmlProperties.h"
#include "packet/xml/XmlRowScanner.h"
#include "packet/xml/XmlText.h"
#include "packet/xml/XmlValues.h"
#include "platform/LargeBuffers.h"

namespace tambrel::packet {
namespace {

using xml::FieldDeclaration;
using xml::Quoted;

// Records × fields can grow with the square of the file size (a FIELD and an
// empty ROW take a few bytes each), so the cells a file may ask for are
// bounded linearly in its size.
constexpr size_t kBaseCellAllowance = size_t{1} << 20;
// The size counted is that of the UTF-8 text the parser reads. One MiB of it allows 1048576 + 4 *
// 1048576 = 5242880 cells, so with 1000 fields the file may hold 5242 rows and row 5243 is
// refused.
constexpr size_t kCellsPerByte = 4;

// Appends the XML of `node` as it reads back. pugixml writes text as it
// is, and a reader drops what it takes for layout: a CR of text (a line
// end) and text made of blanks alone between elements. Both can only have
// come from references, and are kept as such. Each text of blanks alone
// is swapped, for the printing, for an element whose name no text or
// name that was read can hold, and that element is then written as the
// references of the blanks.
void AppendKeptXml(pugi::xml_node node, std::string* out);

// Lets ReadField print a pugixml node into a string. The printer may hand over its output in
// several pieces, so each write appends. The string belongs to the caller and must outlive the
// writer.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string* out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_->append(static_cast<const char*>(data), size);
  }

 private:
  std::string* out_;
};

// Walks the parsed tree once. pugixml passes through what character
// references produce, including surrogates and code points past U+10FFFF;
// such text must not reach the packet.
pugi::xml_node FindInvalidText(const pugi::xml_document& document) {
  // A walk in document order without recursion, so deep nesting costs no call stack. A node
  // without children leads to its next sibling, or to that of the nearest ancestor that has one;
  // climbing past the document gives a null node, which ends the loop.
  pugi::xml_node node = document.first_child();
  while (node) {
    // The strict check refuses surrogates too: &#xD800; in a value becomes the bytes ED A0 80, and
    // the node holding it is returned.
    if (!IsValidUtf8(node.name()) || !IsValidUtf8(node.value())) return node;
    for (const pugi::xml_attribute attribute : node.attributes()) {
      if (!IsValidUtf8(attribute.name()) || !IsValidUtf8(attribute.value())) return node;
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return {};
}

// Where the rows of a document that was parsed without them are: the
// ROWDATA start tag at `rowdata_at` of the whole text, its rows from
// `rows_begin` up to `rows_end` (the '<' of its end tag).
struct RowsLeftOut {
  std::string_view text;
  size_t rowdata_at = 0;
  size_t rows_begin = 0;
  size_t rows_end = 0;
};

// The reason for a value `text` that is no value of `field`; `defect` says
// more, when there is more to say.
std::string BadValueReason(const FieldDef& field, std::string_view text,
                           const std::string& defect) {
  const std::string_view what = xml::IsBase64Kind(field.kind) ? std::string_view("base64")
                                : !field.xml_fieldtype.empty()
                                    ? std::string_view(field.xml_fieldtype)
                                    : KindInfo(field.kind).xml_keyword;
  std::string reason =
      "bad " + std::string(what) + " value " + Quoted(text) + " for field " + Quoted(field.name);
  if (!defect.empty()) reason += ": " + defect;
  return reason;
}

// Both row readers, once a row's attributes are read (its cells of fields
// without one null): in a version made by a modification (state bit 8), a
// blob or memo without an attribute is one that the edit left as it was,
// Unchanged, not null.
void MarkLeftOut(const std::vector<FieldDef>& fields, size_t row_number,
                 const std::vector<size_t>& seen_in_row, StoredRecord* record) {
  if ((record->state & kRowModified) == 0) return;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (seen_in_row[i] != row_number && KindInfo(fields[i].kind).is_blob) {
      record->values[i] = Unchanged{};
    }
  }
}

class Reader {
 public:
  // `text` is what the parser read, `file_size` the size of the whole text.
  Reader(std::string_view text, size_t file_size) : text_(text), file_size_(file_size) {}

  // Reads the packet of `document`; with `rows_left_out`, the rows come from
  // the text instead, and any failure but a stop means only that the rows
  // were not what RowScanner takes (stopped() tells the two apart).
  DecodeResult Read(const pugi::xml_document& document, Packet* packet,
                    const RowsLeftOut* rows_left_out = nullptr);
  bool stopped() const { return stopped_; }

 private:
  DecodeResult ErrorAt(pugi::xml_node node, std::string reason) const;
  // Assigns each child element of `parent` to the slot of its name; anything
  // else (text, another element, a name twice) is an error.
  DecodeResult SplitChildren(
      pugi::xml_node parent,
      std::initializer_list<std::pair<std::string_view, pugi::xml_node*>> slots) const;
  DecodeResult ReadFields(pugi::xml_node list, int depth, std::vector<FieldDef>* fields,
                          std::vector<FieldDeclaration>* declarations) const;
  DecodeResult ReadField(pugi::xml_node node, int depth, FieldDef* field,
                         FieldDeclaration* declaration) const;
  DecodeResult ReadParams(pugi::xml_node node, std::vector<Property>* params) const;
  DecodeResult ReadRows(pugi::xml_node rowdata, const std::vector<FieldDef>& fields,
                        const std::vector<FieldDeclaration>& declarations,
                        RecordStore* records) const;
  DecodeResult ReadRowsInText(const RowsLeftOut& rows, const std::vector<FieldDef>& fields,
                              const std::vector<FieldDeclaration>& declarations,
                              RecordStore* records);

  std::string_view text_;  // what the parser read, for line and column
  size_t file_size_;
  bool stopped_ = false;
};

DecodeResult Reader::ErrorAt(pugi::xml_node node, std::string reason) const {
  // pugixml gives -1 for a node whose offset it does not know; the message then points at the
  // start of the text.
  ptrdiff_t offset = node.offset_debug();
  if (offset < 0) offset = 0;
  size_t at = static_cast<size_t>(offset);
  if (node.type() == pugi::node_element) {
    if (at > 0) --at;  // an element's offset is that of its name; report its '<'
  } else {
    // Text starts with the white space that ends the line before it.
    while (at < text_.size() && IsXmlSpace(text_[at])) {
      // For the text "\n  junk" this moves three bytes on, so the message names the line and
      // column of the j. The bound matters when the white space runs to the end of the text.
      ++at;
    }
  }
  const xml::TextPosition position = xml::PositionAt(text_, at);
  return DecodeResult::AtLine(std::move(reason), position.line, position.column);
}

DecodeResult Reader::SplitChildren(
    pugi::xml_node parent,
    std::initializer_list<std::pair<std::string_view, pugi::xml_node*>> slots) const {
  // The caller must pass every slot null. A slot already set is how a repeated element is noticed,
  // and one still null afterwards tells the caller that the element was missing; which ones are
  // required is decided there.
  const std::string parent_name = parent.name();
  for (const pugi::xml_node child : parent.children()) {
    // Under the default parse options, comments, processing instructions and white space between
    // elements never enter the tree, so they pass. Real text and CDATA sections do enter it and
    // are refused here.
    if (child.type() != pugi::node_element) {
      return ErrorAt(child, "unexpected text in " + parent_name);
    }
    const std::string_view name = child.name();
    pugi::xml_node* slot = nullptr;
    for (const auto& [slot_name, target] : slots) {
      if (slot_name == name) slot = target;
    }
    if (slot == nullptr) {
      return ErrorAt(child, "unexpected element " + Quoted(name) + " in " + parent_name);
    }
    if (*slot) return ErrorAt(child, "second " + std::string(name) + " in " + parent_name);
    *slot = child;
  }
  return DecodeResult::Ok();
}

DecodeResult Reader::Read(const pugi::xml_document& document, Packet* packet,
                          const RowsLeftOut* rows_left_out) {
  pugi::xml_node root;
  for (const pugi::xml_node node : document.children()) {
    if (node.type() != pugi::node_element) continue;
    if (root) return ErrorAt(node, "a second root element " + Quoted(node.name()));
    root = node;
  }
  if (!root) return DecodeResult::AtLine("no root element", 1, 1);
  if (std::string_view(root.name()) != "DATAPACKET") {
    return ErrorAt(root, "root element is " + Quoted(root.name()) + ", not DATAPACKET");
  }
  if (const pugi::xml_node bad = FindInvalidText(document)) {
    return ErrorAt(bad, "text that is not valid Unicode (a bad character reference?)");
  }
  const pugi::xml_attribute version = root.attribute("Version");
  if (!version) return ErrorAt(root, "DATAPACKET without Version");
  if (std::string_view(version.value()) != "2.0") {
    return ErrorAt(root, "unsupported packet Version " + Quoted(version.value()));
  }

  pugi::xml_node metadata, rowdata, fields, params;
  if (DecodeResult r = SplitChildren(root, {{"METADATA", &metadata}, {"ROWDATA", &rowdata}});
      !r.ok) {
    return r;
  }
  if (!metadata) return ErrorAt(root, "DATAPACKET without METADATA");
  if (!rowdata) return ErrorAt(root, "DATAPACKET without ROWDATA");
  if (DecodeResult r = SplitChildren(metadata, {{"FIELDS", &fields}, {"PARAMS", &params}}); !r.ok) {
    return r;
  }
  if (!fields) return ErrorAt(metadata, "METADATA without FIELDS");

  Packet loaded;
  loaded.form = PacketForm::kXml;
  std::vector<FieldDeclaration> declarations;
  if (DecodeResult r = ReadFields(fields, 0, &loaded.fields, &declarations); !r.ok) return r;
  if (params) {
    if (DecodeResult r = ReadParams(params, &loaded.params); !r.ok) return r;
  }
  if (rows_left_out != nullptr) {
    // The element parsed must be the one whose rows were left out.
    if (static_cast<size_t>(rowdata.offset_debug()) != rows_left_out->rowdata_at + 1 ||
        rowdata.first_child()) {
      return DecodeResult::AtLine("rows elsewhere", 1, 1);
    }
    if (DecodeResult r =
            ReadRowsInText(*rows_left_out, loaded.fields, declarations, &loaded.records);
        !r.ok) {
      return r;
    }
  } else if (DecodeResult r =
                 ReadRows(rowdata, loaded.fields, declarations, &loaded.records);
             !r.ok) {
    return r;
  }
  *packet = std::move(loaded);
  return DecodeResult::Ok();
}

DecodeResult Reader::ReadFields(pugi::xml_node list, int depth, std::vector<FieldDef>* fields,
                                std::vector<FieldDeclaration>* declarations) const {
  // Names point into the parsed document, which outlives this call.
  std::unordered_set<std::string_view> names, attrnames;
  for (const pugi::xml_node child : list.children()) {
    if (child.type() != pugi::node_element || std::string_view(child.name()) != "FIELD") {
      return ErrorAt(child, "FIELDS may hold only FIELD elements");
    }
    FieldDef field;
    FieldDeclaration declaration;
    if (DecodeResult r = ReadField(child, depth, &field, &declaration); !r.ok) return r;
    const pugi::xml_attribute attrname = child.attribute("attrname");
    const pugi::xml_attribute fieldname = child.attribute("fieldname");
    if (!names.insert(fieldname ? fieldname.value() : attrname.value()).second) {
      return ErrorAt(child, "a second field named " + Quoted(field.name));
    }
    if (!attrnames.insert(attrname.value()).second) {
      return ErrorAt(child, "a second field with attrname " + Quoted(attrname.value()));
    }
    fields->push_back(std::move(field));
    if (declarations) declarations->push_back(declaration);
  }
  return DecodeResult::Ok();
}

DecodeResult Reader::ReadField(pugi::xml_node node, int depth, FieldDef* field,
                               FieldDeclaration* declaration) const {
  const pugi::xml_attribute name_attribute = node.attribute("attrname");
  if (!name_attribute) return ErrorAt(node, "FIELD without attrname");
  const std::string_view attrname = name_attribute.value();
  if (attrname.empty()) return ErrorAt(node, "FIELD with an empty attrname");
  // A name that is not an XML name comes as fieldname, with the attrname
  // that names its ROW attribute beside it.
  const pugi::xml_attribute fieldname_attribute = node.attribute("fieldname");
  if (fieldname_attribute) {
    field->name = fieldname_attribute.value();
    if (field->name.empty()) return ErrorAt(node, "FIELD with an empty fieldname");
    field->xml_attrname = attrname;
  } else {
    field->name = attrname;
  }
  const std::string of_field = " of field " + Quoted(field->name);
  const std::string which = fieldname_attribute ? "attrname " + Quoted(attrname) + of_field
                                                : "field name " + Quoted(attrname);
  // ROW attributes name fields, and RowState is not one of them.
  if (depth == 0 && attrname == "RowState") {
    return ErrorAt(node, which + " is taken by the row state");
  }
  // A row holds a field's value in the attribute its attrname names.
  if (depth == 0 && !xml::IsXmlName(attrname)) {
    return ErrorAt(node, which + " is not an XML name");
  }

  static constexpr std::pair<std::string_view, uint16_t> kFlags[] = {
      {"required", kAttrRequired},
      {"readonly", kAttrReadOnly},
      {"hidden", kAttrHidden},
      {"linkfield", kAttrLink},
  };
  std::unordered_set<std::string_view> seen;
  std::optional<std::string_view> fieldtype, subtype, width, decimals;
  std::vector<std::string_view> property_order;  // WIDTH, DECIMALS, SUBTYPE as they come
  for (const pugi::xml_attribute attribute : node.attributes()) {
    const std::string_view key = attribute.name();
    const std::string_view value = attribute.value();
    if (!seen.insert(key).second) {
      return ErrorAt(node, "attribute " + Quoted(key) + " twice" + of_field);
    }
    if (key == "attrname" || key == "fieldname") continue;
    if (key == "fieldtype") {
      fieldtype = value;
      continue;
    }
    if (key == "WIDTH" || key == "DECIMALS" || key == "SUBTYPE") {
      (key == "WIDTH" ? width : key == "DECIMALS" ? decimals : subtype) = value;
      property_order.push_back(key);
      continue;
    }
    bool is_flag = false;
    for (const auto& [flag_name, bit] : kFlags) {
      if (key != flag_name) continue;
      is_flag = true;
      bool set = false;
      if (!xml::ParseBoolean(value, &set)) {
        return ErrorAt(node, "bad " + std::string(key) + " " + Quoted(value) + of_field);
      }
      if (set) field->attributes |= bit;
    }
    if (!is_flag) {
      // Kept attributes are written back, so they must stay well-formed.
      if (!xml::IsXmlName(key)) {
        return ErrorAt(node, "attribute name " + Quoted(key) + " is not an XML name" + of_field);
      }
      field->xml_extra_attributes.emplace_back(key, value);
    }
  }
  if (!fieldtype) return ErrorAt(node, "no fieldtype" + of_field);
  if (std::string reason =
          xml::ResolveFieldDeclaration(*fieldtype, subtype, width, decimals, declaration);
      !reason.empty()) {
    return ErrorAt(node, reason + of_field);
  }
  xml::ApplyBinaryFraming(*declaration, field);
  if (xml::FieldtypeReadAs(*fieldtype)) field->xml_fieldtype = *fieldtype;
  for (const std::string_view key : property_order) {
    if (key == "WIDTH") {
      field->properties.push_back(MakeIntProperty("WIDTH", *declaration->width));
    } else if (key == "DECIMALS") {
      field->properties.push_back(MakeIntProperty("DECIMALS", declaration->decimals));
    } else {
      field->properties.push_back(xml::MakeTextProperty("SUBTYPE", *subtype));
    }
  }

  bool have_parts = false;
  for (const pugi::xml_node child : node.children()) {
    if (!have_parts && child.type() == pugi::node_element &&
        std::string_view(child.name()) == "FIELDS") {
      have_parts = true;
      if (depth + 1 > xml::kMaxFieldDepth) {
        return ErrorAt(child,
                       "fields nested more than " + std::to_string(xml::kMaxFieldDepth) + " deep");
      }
      if (DecodeResult r = ReadFields(child, depth + 1, &field->children, nullptr); !r.ok) return r;
      continue;
    }
    // A PARAM child is a round-trip property when it has the shape of one
    // of a known Type; any other is kept as written.
    if (child.type() == pugi::node_element && std::string_view(child.name()) == "PARAM" &&
        !child.first_child()) {
      std::vector<std::pair<std::string_view, std::string_view>> attributes;
      std::unordered_set<std::string_view> keys;
      bool distinct = true;
      for (const pugi::xml_attribute attribute : child.attributes()) {
        distinct = keys.insert(attribute.name()).second && distinct;
        attributes.emplace_back(attribute.name(), attribute.value());
      }
      Property property;
      std::string reason;
      switch (distinct ? xml::ReadParamChild(attributes, &property, &reason)
                       : xml::ParamChild::kKept) {
        case xml::ParamChild::kProperty:
          field->properties.push_back(std::move(property));
          continue;
        case xml::ParamChild::kBad:
          return ErrorAt(child, reason + of_field);
        case xml::ParamChild::kKept:
          break;
      }
    }
    AppendKeptXml(child, &field->xml_extra_children);
  }
  return DecodeResult::Ok();
}

void AppendKeptXml(pugi::xml_node node, std::string* out) {
  constexpr std::string_view kBlanks = " \t\n\r";
  constexpr char kMark = '\x01';  // not an XML name character: never read in a name
  const auto reference = [out](char blank) {
    *out += blank == ' '    ? "&#032;"
            : blank == '\t' ? "&#009;"
            : blank == '\n' ? "&#010;"
                            : "&#013;";
  };
  if (node.type() == pugi::node_pcdata) {
    // Blanks alone: their references, with nothing printed (and the node,
    // which its parent's loop stands on, left as it is).
    const std::string_view value = node.value();
    if (!value.empty() && value.find_first_not_of(kBlanks) == std::string_view::npos) {
      for (const char blank : value) reference(blank);
      return;
    }
  }
  std::vector<std::string> blanks;
  std::vector<pugi::xml_node> texts;
  // Walked without recursion: kept children may nest as deep as the file
  // does.
  for (pugi::xml_node at = node.first_child(); at;) {
    if (at.type() == pugi::node_pcdata) {
      const std::string_view value = at.value();
      if (!value.empty() && value.find_first_not_of(kBlanks) == std::string_view::npos) {
        texts.push_back(at);
      }
    }
    if (at.first_child()) {
      at = at.first_child();
      continue;
    }
    while (at != node && !at.next_sibling()) at = at.parent();
    at = at == node ? pugi::xml_node() : at.next_sibling();
  }
  // Only texts below `node` are swapped: never the node itself.
  for (pugi::xml_node text : texts) {
    pugi::xml_node parent = text.parent();
    pugi::xml_node stand_in = parent.insert_child_before(pugi::node_element, text);
    const std::string name = kMark + std::to_string(blanks.size());
    stand_in.set_name(name.c_str());
    blanks.emplace_back(text.value());
    parent.remove_child(text);
  }
  std::string printed;
  StringWriter writer(&printed);
  node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  for (size_t i = 0; i < printed.size(); ++i) {
    const char c = printed[i];
    if (c == '<' && i + 1 < printed.size() && printed[i + 1] == kMark) {
      const size_t end = printed.find("/>", i);
      const size_t index = std::stoul(printed.substr(i + 2, end - i - 2));
      for (const char blank : blanks[index]) reference(blank);
      i = end + 1;
    } else if (c == '\r') {
      // In attributes pugixml writes a CR as a reference itself; nowhere
      // else can one stand once the text was read.
      reference(c);
    } else {
      *out += c;
    }
  }
}

DecodeResult Reader::ReadParams(pugi::xml_node node, std::vector<Property>* params) const {
  if (node.first_child()) return ErrorAt(node.first_child(), "unexpected content in PARAMS");
  std::unordered_set<std::string_view> seen;
  for (const pugi::xml_attribute attribute : node.attributes()) {
    const std::string_view key = attribute.name();
    if (!seen.insert(key).second) {
      return ErrorAt(node, "PARAMS attribute " + Quoted(key) + " twice");
    }
    if (!xml::IsXmlName(key)) {
      return ErrorAt(node, "PARAMS attribute name " + Quoted(key) + " is not an XML name");
    }
    // WriteParams runs this same conversion as a trial before it writes a param, so the two sides
    // agree on which texts are acceptable.
    if (std::string reason = xml::ParamFromText(key, attribute.value(), params); !reason.empty()) {
      return ErrorAt(node, reason);
    }
  }
  return DecodeResult::Ok();
}

DecodeResult Reader::ReadRows(pugi::xml_node rowdata, const std::vector<FieldDef>& fields,
                              const std::vector<FieldDeclaration>& declarations,
                              RecordStore* records) const {
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < fields.size(); ++i) index.emplace(xml::RowAttributeName(fields[i]), i);
  // seen_in_row[i] == row number: field i already has a value in this row.
  std::vector<size_t> seen_in_row(fields.size(), 0);
  const size_t cell_allowance = kBaseCellAllowance + kCellsPerByte * file_size_;
  size_t cells = 0;
  size_t row_number = 0;
  StoredRecord record;  // reused for every row
  record.values.resize(fields.size());
  for (const pugi::xml_node row : rowdata.children()) {
    if (row.type() != pugi::node_element || std::string_view(row.name()) != "ROW") {
      return ErrorAt(row, "ROWDATA may hold only ROW elements");
    }
    if (row.first_child()) return ErrorAt(row, "unexpected content in ROW");
    if (StopRequested() != 0) return ErrorAt(row, kStoppedOnRequest);
    ++row_number;
    cells += fields.size();
    if (cells > cell_allowance) return ErrorAt(row, "more rows than a file of this size can hold");
    record.state = 0;
    for (Value& value : record.values) value = std::monostate{};
    bool have_state = false;
    for (const pugi::xml_attribute attribute : row.attributes()) {
      const std::string_view key = attribute.name();
      const std::string_view value = attribute.value();
      if (key == "RowState") {
        int64_t state = 0;
        if (have_state) return ErrorAt(row, "RowState twice in a row");
        if (!xml::ParseInteger(value, 0, 15, &state)) {
          return ErrorAt(row, "bad RowState " + Quoted(value));
        }
        have_state = true;
        record.state = static_cast<uint8_t>(state);
        continue;
      }
      const auto found = index.find(key);
      if (found == index.end()) return ErrorAt(row, "row value for unknown field " + Quoted(key));
      const size_t i = found->second;
      const FieldDef& field = fields[i];
      if (seen_in_row[i] == row_number) {
        return ErrorAt(row, "value for field " + Quoted(key) + " twice in a row");
      }
      seen_in_row[i] = row_number;
      if (IsNestedKind(field.kind)) {
        return ErrorAt(row, "field " + Quoted(key) + " is nested; its values are not supported");
      }
      std::string defect;
      if (!xml::ParseValue(field.kind, declarations[i].decimals, value, &record.values[i],
                           &defect)) {
        return ErrorAt(row, BadValueReason(field, value, defect));
      }
    }
    MarkLeftOut(fields, row_number, seen_in_row, &record);
    records->Append(record.state, record.values);
  }
  return DecodeResult::Ok();
}

DecodeResult Reader::ReadRowsInText(const RowsLeftOut& rows, const std::vector<FieldDef>& fields,
                                    const std::vector<FieldDeclaration>& declarations,
                                    RecordStore* records) {
  // Whatever the scanner does not take is for the whole-document reading to
  // tell; the reason here is never shown.
  const DecodeResult unsure = DecodeResult::AtLine("rows the scanner does not take", 1, 1);
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < fields.size(); ++i) index.emplace(xml::RowAttributeName(fields[i]), i);
  std::vector<size_t> seen_in_row(fields.size(), 0);
  const size_t cell_allowance = kBaseCellAllowance + kCellsPerByte * file_size_;
  size_t cells = 0;
  size_t row_number = 0;
  StoredRecord record;
  record.values.resize(fields.size());
  xml::RowScanner scanner(rows.text, rows.rows_begin, rows.rows_end);
  while (true) {
    const xml::RowScanner::Step step = scanner.NextRow();
    if (step == xml::RowScanner::Step::kEnd) break;
    if (step == xml::RowScanner::Step::kUnsure) return unsure;
    if (StopRequested() != 0) {
      stopped_ = true;
      const xml::TextPosition position = xml::PositionAt(rows.text, scanner.row_at());
      return DecodeResult::AtLine(kStoppedOnRequest, position.line, position.column);
    }
    ++row_number;
    cells += fields.size();
    if (cells > cell_allowance) return unsure;
    record.state = 0;
    bool have_state = false;
    size_t next_field = 0;  // rows mostly list the fields in order
    std::string_view key, value;
    while (scanner.NextAttribute(&key, &value)) {
      if (key == "RowState") {
        int64_t state = 0;
        if (have_state || !xml::ParseInteger(value, 0, 15, &state)) return unsure;
        have_state = true;
        record.state = static_cast<uint8_t>(state);
        continue;
      }
      size_t i = next_field;
      if (i >= fields.size() || xml::RowAttributeName(fields[i]) != key) {
        const auto found = index.find(key);
        if (found == index.end()) return unsure;
        i = found->second;
      }
      next_field = i + 1;
      const FieldDef& field = fields[i];
      if (seen_in_row[i] == row_number || IsNestedKind(field.kind)) return unsure;
      seen_in_row[i] = row_number;
      Value& cell = record.values[i];
      if (ClassOf(field.kind) == ValueClass::kText) {
        // The whole text was checked as UTF-8, and references give
        // characters only: the text is the value. The buffer of the last
        // row's text is reused.
        if (std::string* held = std::get_if<std::string>(&cell)) {
          held->assign(value);
        } else {
          cell = std::string(value);
        }
      } else if (!xml::ParseValue(field.kind, declarations[i].decimals, value, &cell)) {
        return unsure;
      }
    }
    if (scanner.unsure()) return unsure;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (seen_in_row[i] != row_number) record.values[i] = std::monostate{};
    }
    MarkLeftOut(fields, row_number, seen_in_row, &record);
    records->Append(record.state, record.values);
  }
  return DecodeResult::Ok();
}

// The counterpart of ErrorAt for errors that have an offset but no node. `offset` must count
// within the `text` passed along, so offsets into `body` go with `body`, which starts after any
// byte-order mark.
DecodeResult PositionedError(std::string reason, std::string_view text, size_t offset) {
  const xml::TextPosition position = xml::PositionAt(text, offset);
  return DecodeResult::AtLine(std::move(reason), position.line, position.column);
}

// Reads `text` with its rows left out of the parsed document and taken from
// the text by RowScanner. Nothing when that way does not give the packet:
// the document is then to be parsed whole, which gives the same packet or
// says what is wrong. A stop while reading rows is the one failure it
// reports itself. The scanner checks the rows as UTF-8; the rest is checked
// here, so nothing comes back for text that is not UTF-8.
std::optional<DecodeResult> DecodeAroundRows(std::string_view text, Packet* packet) {
  const size_t rowdata_at = text.find("<ROWDATA");
  if (rowdata_at == std::string_view::npos) return std::nullopt;
  size_t at = rowdata_at + 8;
  while (at < text.size() && IsXmlSpace(text[at])) ++at;
  if (at >= text.size() || text[at] != '>') return std::nullopt;
  RowsLeftOut rows{text, rowdata_at, at + 1, text.rfind("</ROWDATA")};
  if (rows.rows_end == std::string_view::npos || rows.rows_end < rows.rows_begin) {
    return std::nullopt;
  }
  std::string head;
  head.reserve(rows.rows_begin + (text.size() - rows.rows_end));
  head.append(text.substr(0, rows.rows_begin));
  head.append(text.substr(rows.rows_end));
  if (!IsValidUtf8(head)) return std::nullopt;
  // Checked before the parser changes the text in place; the order of the
  // checks does not matter here, as any defect sends the text the long way.
  if (xml::FindMarkupDefect(head)) return std::nullopt;
  pugi::xml_document document;
  if (!document.load_buffer_inplace(head.data(), head.size(), pugi::parse_default,
                                    pugi::encoding_utf8)) {
    return std::nullopt;
  }
  Packet loaded;
  // Messages are never shown from here but for a stop, placed in `text`.
  Reader reader(std::string_view(), text.size());
  const DecodeResult result = reader.Read(document, &loaded, &rows);
  if (!result.ok) {
    if (reader.stopped()) return result;
    return std::nullopt;
  }
  *packet = std::move(loaded);
  return result;
}

}  // namespace

DecodeResult DecodeXml(std::string_view bytes, Packet* packet) {
  *packet = Packet{};
  std::string_view body = bytes;
  const bool has_bom = body.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
  if (has_bom) body.remove_prefix(kUtf8ByteOrderMark.size());

  // Real files without a declaration hold raw Windows-1252 bytes; a file
  // that says it is UTF-8 (by declaration or byte-order mark) must be.
  const std::optional<xml::DeclaredEncoding> declared = xml::FindDeclaredEncoding(body);
  // Text that may be UTF-8 is tried as such first, its rows straight from
  // the bytes read; that way checks every byte on the way, and gives up on
  // the first that is not UTF-8.
  const bool may_be_utf8 =
      !declared || xml::RuleForEncoding(declared->name) == xml::EncodingRule::kUtf8;
  if (may_be_utf8 && body.find('\0') == std::string_view::npos) {
    if (std::optional<DecodeResult> read = DecodeAroundRows(body, packet)) return *read;
  }
  const size_t first_invalid = FirstInvalidUtf8(body);
  const bool valid_utf8 = first_invalid == body.size();
  xml::EncodingRule rule = valid_utf8 ? xml::EncodingRule::kUtf8 : xml::EncodingRule::kWindows1252;
  if (declared) {
    rule = xml::RuleForEncoding(declared->name);
    if (rule == xml::EncodingRule::kUnsupported) {
      return PositionedError("unsupported encoding " + Quoted(declared->name), body,
                             declared->offset);
    }
    if (rule == xml::EncodingRule::kWindows1252 && has_bom) {
      return PositionedError("a UTF-8 byte-order mark on a file declared " + Quoted(declared->name),
                             body, 0);
    }
  } else if (has_bom) {
    rule = xml::EncodingRule::kUtf8;
  }
  if (rule == xml::EncodingRule::kUtf8 && !valid_utf8) {
    return PositionedError(declared ? "invalid UTF-8 in a file declared UTF-8"
                                    : "invalid UTF-8 after a UTF-8 byte-order mark",
                           body, first_invalid);
  }
  std::string converted;
  std::string_view text = body;
  if (rule == xml::EncodingRule::kWindows1252) {
    converted = Windows1252ToUtf8(body);
    text = converted;
  }
  // The parser stops at a NUL as if the file ended there.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return PositionedError("NUL character", text, nul);
  }

  if (rule == xml::EncodingRule::kWindows1252) {
    if (std::optional<DecodeResult> read = DecodeAroundRows(text, packet)) return *read;
  }

  // The parser works on a copy of its own, which it changes as it goes;
  // `text` stays as read, for positions in messages.
  std::string parsed_copy;
  ReserveLarge(&parsed_copy, text.size());
  parsed_copy.assign(text);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer_inplace(
      parsed_copy.data(), parsed_copy.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    return PositionedError(std::string("not well-formed XML: ") + parsed.description(), text,
                           static_cast<size_t>(parsed.offset < 0 ? 0 : parsed.offset));
  }
  // The parser keeps undefined entities and stray text as they are; a packet
  // holding them is malformed, not data.
  if (const std::optional<xml::MarkupDefect> defect = xml::FindMarkupDefect(text)) {
    return PositionedError(defect->reason, text, defect->offset);
  }
  return Reader(text, text.size()).Read(document, packet);
}

}  // namespace tambrel::packet
