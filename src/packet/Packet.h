#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/RecordStore.h"
#include "packet/Value.h"

namespace tambrel::packet {

// Field attribute bits (binary u16; XML boolean attributes).
enum FieldAttribute : uint16_t {
  kAttrHidden = 0x0001,
  kAttrReadOnly = 0x0002,
  kAttrRequired = 0x0004,
  kAttrLink = 0x0008,
};

// A property of a field or of the dataset, held as the binary form frames it
// so that any property, known or not, is written back unchanged. `payload`
// is framed exactly like a record value of `size` and `type_word` (a varying
// value includes its length prefix; an array its u32 count).
struct Property {
  std::string name;  // UTF-8
  uint16_t size = 0;
  uint16_t type_word = 0;
  std::string payload;
};

// A field definition, in the packet's order. The binary framing (`size`,
// `type_word`) is kept so that a loaded definition is written back as read.
struct FieldDef {
  std::string name;  // UTF-8
  FieldKind kind = FieldKind::kUnset;
  uint16_t size = 0;        // binary size column
  uint16_t type_word = 0;   // binary type word: base kind | 0x40 varying | 0x80 array
  uint16_t attributes = 0;  // FieldAttribute bits; unknown bits kept
  // The field's properties in their stored order: WIDTH, SUBTYPE, DECIMALS
  // and any others. Read the known ones through the helpers below.
  std::vector<Property> properties;
  // XML only: attributes of FIELD that are neither known attributes nor
  // properties, in their order, and unknown child elements as raw XML text.
  std::vector<std::pair<std::string, std::string>> xml_extra_attributes;
  std::string xml_extra_children;
  // XML only: the FIELD's attrname, which names the field's ROW attribute,
  // when the FIELD also has a fieldname (then `name`); empty otherwise.
  std::string xml_attrname;
  // XML only: a fieldtype keyword read as the kind of another (SQLdateTime
  // as dateTime, fixedFMT as fixed), written back as read; empty otherwise.
  // Its binary kind is not known, so the binary form refuses such a field.
  std::string xml_fieldtype;
  // Parts of a nested field of the XML form (they have no positions of
  // their own).
  std::vector<FieldDef> children;
  // The binary form lists the parts of a nested record or an array right
  // after it in the one field list: the index there of the nested field
  // this one is a direct part of, or kNotAPart. Parts have no positions.
  static constexpr size_t kNotAPart = static_cast<size_t>(-1);
  size_t part_of = kNotAPart;
  bool is_part() const { return part_of != kNotAPart; }

  bool hidden() const { return (attributes & kAttrHidden) != 0; }
  bool read_only() const { return (attributes & kAttrReadOnly) != 0; }
  bool required() const { return (attributes & kAttrRequired) != 0; }
};

enum RowState : uint8_t {
  kRowSuperseded = 1,
  kRowDeleted = 2,
  kRowInserted = 4,
  kRowModified = 8,
};

// Which form a packet was read in or is written in.
enum class PacketForm { kBinary, kXml };

// A whole data packet.
struct Packet {
  PacketForm form = PacketForm::kBinary;  // the form it was read in
  // The header's version word when read from the binary form (1 or 2), else
  // 0: the writer then takes 2 for a packet with a nested record, an array
  // or a field of kind 27, 1 for any other.
  uint32_t binary_version = 0;
  std::vector<FieldDef> fields;
  std::vector<Property> params;  // dataset properties, in stored order
  RecordStore records;
  bool changed = false;  // set by AppendInserted; cleared on load
};

// Properties of either form. The Make* helpers frame a value as the binary
// form does: a known name (WIDTH, SUBTYPE, DECIMALS, AUTOINCVALUE,
// DISABLE_INSERTS, LCID) gets the framing of the table in BinaryFormat.h, any
// other name a signed integer (4 bytes, 8 when needed), a boolean (2 bytes),
// or 8-bit text (2-byte length prefix, trailing NUL counted, as SUBTYPE).
// Build every property that comes from XML text with these, so that it can
// be written in the binary form; a property's `payload` must always be
// framed by its `size` and `type_word`.
Property MakeIntProperty(std::string name, int64_t value);
Property MakeBoolProperty(std::string name, bool value);
Property MakeStringProperty(std::string name, std::string_view text);  // text: UTF-8

// A property's value read back: an integer (signed or unsigned, 1 to 8
// bytes, or a boolean as 0/1), a boolean (framed as a boolean or an integer:
// non-zero is true), or text (8-bit text as Windows-1252, wide text as
// UTF-16LE, both up to the first NUL, returned as UTF-8). Nothing when the
// property is framed otherwise.
std::optional<int64_t> PropertyInt(const Property& property);
std::optional<bool> PropertyBool(const Property& property);
std::optional<std::string> PropertyString(const Property& property);

// The first property called `name`, or null.
const Property* FindProperty(const std::vector<Property>& properties, std::string_view name);

// Known properties, decoded. Each returns nothing when the property is absent
// or is not framed as expected.
std::optional<int64_t> FieldWidth(const FieldDef& field);              // WIDTH
std::optional<int64_t> FieldDecimals(const FieldDef& field);           // DECIMALS
std::optional<std::string> FieldSubtype(const FieldDef& field);        // SUBTYPE, without its NUL
std::optional<std::vector<uint32_t>> ChangeLog(const Packet& packet);  // CHANGE_LOG
std::optional<int64_t> AutoIncValue(const Packet& packet);             // AUTOINCVALUE
bool InsertsDisabled(const Packet& packet);                            // DISABLE_INSERTS

// The size a field declares: WIDTH when it has one (whatever its value),
// else its binary size, as framed when it was read from the binary form or
// else as the binary writer would frame it; nothing when that size is 0.
std::optional<int64_t> FieldSize(const FieldDef& field);

// Replaces or appends the CHANGE_LOG property.
void SetChangeLog(Packet& packet, const std::vector<uint32_t>& log);

// Field positions: the indices into `fields` of the fields that have a
// position, in order (not of unset kind, not hidden, not a part of a nested
// field).
std::vector<size_t> FieldPositions(const Packet& packet);

// The view: indices into `records` of the records the dataset shows, in the
// order it shows them (the newest version of every row that is neither
// superseded nor deleted, each at the place of its row's first version).
std::vector<size_t> VisibleRecords(const Packet& packet);
// The same in 4 bytes a record, for views held as long as a packet is open.
// Throws std::length_error for a packet of more than 2^32 - 1 records.
std::vector<uint32_t> VisibleRecordIndices(const Packet& packet);

// For each stored record, the record its version replaced (by the modify
// triplets of the change log), or the record itself when it replaced none.
// Empty when no record replaced another.
std::vector<uint32_t> ReplacedVersions(const Packet& packet);

// Fills each Unchanged cell of `*values`, the values of stored record
// `index`, with the value of the version it replaced, followed back through
// `replaced` (from ReplacedVersions) until a version holds one; null when
// none does (a malformed log, or a chain that loops). Leaves other cells
// alone.
void FillUnchanged(const Packet& packet, const std::vector<uint32_t>& replaced, size_t index,
                   std::vector<Value>* values);

// Appends `record` as a new stored record with state "inserted", appends the
// triplet (its number, 0, 4) to the change log, and sets `changed`.
void AppendInserted(Packet& packet, StoredRecord record);
// The same for a record of `values`, which are copied.
void AppendInsertedValues(Packet& packet, const std::vector<Value>& values);

}  // namespace tambrel::packet
