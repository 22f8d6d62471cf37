/*
 * Describes a packet as text: its form, a table of its fields, its record counts and its dataset
 * properties. The table is built in two passes, since the column widths are known only once every
 * row has been collected. Nested fields follow their parent as rows of their own. Attributes and
 * property values are put into words by two functions that can also be called on their own, and
 * what they have no word for is shown as raw numbers.
 */
#include "tools/PacketInfoText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"
#include "review/DefinitionComparison.h"

namespace tambrel::tools {

using review::FieldSizeText;
namespace {

using packet::FieldDef;
using packet::Packet;
using packet::Property;

// The attribute bits that AttributeWords has a word for. A bit added here without a word there
// would vanish from the output, because only bits outside this mask are printed in hex.
constexpr uint16_t kKnownAttributes =
    packet::kAttrHidden | packet::kAttrReadOnly | packet::kAttrRequired | packet::kAttrLink;

// Four digits at least, so 10 gives "0x000a"; with the terminator that is 7 of the 8 bytes.
std::string Hex16(uint16_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04x", static_cast<unsigned>(value));
  return buffer;
}

// The integer, boolean or text a property holds when it is framed as one of
// those; nothing for other framings (arrays, bytes).
std::optional<std::string> SimpleValue(const Property& property) {
  // Booleans are tried first so that they print as words; one that cannot be read as a boolean
  // falls through to the attempts below.
  if ((property.type_word & packet::kTypeBaseMask) == packet::kCodeBoolean) {
    if (const auto flag = packet::PropertyBool(property)) return *flag ? "TRUE" : "FALSE";
  }
  if (const auto number = packet::PropertyInt(property)) return std::to_string(*number);
  if (const auto text = packet::PropertyString(property)) return "\"" + *text + "\"";
  return std::nullopt;
}

// Appends `text` padded with spaces to `width` characters.
void AppendColumn(std::string_view text, size_t width, std::string* out) {
  // Longer text is appended uncut, and the length test keeps the unsigned subtraction from
  // wrapping.
  out->append(text);
  const size_t length = packet::Utf8Length(text);
  if (length < width) out->append(width - length, ' ');
}

struct FieldRow {
  std::string position, name, kind, size, decimals, attributes;
};

// Adds the field's row, then those of its children, depth first. Names grow by the path, as in
// "A.B.C", and children show "-" because only the top-level caller passes a position.
void CollectRows(const FieldDef& field, std::string position, const std::string& prefix,
                 std::vector<FieldRow>* rows) {
  const std::optional<int64_t> decimals = packet::FieldDecimals(field);
  const std::string name = prefix + field.name;
  rows->push_back({std::move(position), name, std::string(packet::KindName(field.kind)),
                   FieldSizeText(field), decimals ? std::to_string(*decimals) : "-",
                   AttributeWords(field)});
  for (const FieldDef& child : field.children) CollectRows(child, "-", name + ".", rows);
}

}  // namespace

std::string AttributeWords(const FieldDef& field) {
  std::vector<std::string> words;
  if (field.required()) words.emplace_back("required");
  if (field.read_only()) words.emplace_back("readonly");
  if (field.hidden()) words.emplace_back("hidden");
  if ((field.attributes & packet::kAttrLink) != 0) words.emplace_back("link");
  // This word comes from the field's subtype, not from an attribute bit.
  if (packet::FieldSubtype(field) == "Autoinc") words.emplace_back("autoinc");
  if (const uint16_t unknown = field.attributes & ~kKnownAttributes; unknown != 0) {
    words.push_back(Hex16(unknown));
  }
  if (words.empty()) return "-";
  std::string joined = words.front();
  for (size_t i = 1; i < words.size(); ++i) joined += " " + words[i];
  return joined;
}

// Properties with a known name are read through the packet's own accessors, so `property` must
// belong to `packet`. When such an accessor yields nothing, the general forms below are used
// instead.
std::string PropertySummary(const Packet& packet, const Property& property) {
  if (property.name == "CHANGE_LOG") {
    if (const auto log = packet::ChangeLog(packet)) {
      // Seven values give "2 triplets and 1 stray values".
      std::string text = std::to_string(log->size() / 3) + " triplets";
      if (log->size() % 3 != 0) text += " and " + std::to_string(log->size() % 3) + " stray values";
      return text;
    }
  } else if (property.name == "AUTOINCVALUE") {
    if (const auto next = packet::AutoIncValue(packet)) return std::to_string(*next);
  } else if (property.name == "DISABLE_INSERTS") {
    return packet::InsertsDisabled(packet) ? "TRUE" : "FALSE";
  }
  if (std::optional<std::string> value = SimpleValue(property)) return *value;
  // The value has no simple form, so its framing is described instead of its content.
  std::string text = std::to_string(property.payload.size()) + " bytes, type " +
                     Hex16(property.type_word) + ", size " + std::to_string(property.size);
  if ((property.type_word & packet::kTypeArray) != 0) text += ", array";
  return text;
}

std::string DescribePacket(const Packet& packet) {
  // The headings are an ordinary first row, so they count towards the widths and are padded like
  // the rest.
  std::vector<FieldRow> rows = {{"Pos", "Name", "Kind", "Size", "Decimals", "Attributes"}};
  const std::vector<size_t> positions = packet::FieldPositions(packet);
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    // `positions` maps a position to a field index, so the lookup runs backwards: with {2, 0},
    // field 0 has position 1 and field 1 shows "-".
    const auto found = std::find(positions.begin(), positions.end(), i);
    const std::string position =
        found == positions.end() ? "-" : std::to_string(found - positions.begin());
    CollectRows(packet.fields[i], position, "", &rows);
  }

  // Column widths in characters, so that non-ASCII names keep the table aligned.
  size_t widths[5] = {};
  for (const FieldRow& row : rows) {
    // Attributes are left out, being the last column, which needs no padding. The cells must be in
    // the same order here as in the printing loop, since both index `widths`.
    const std::string* cells[5] = {&row.position, &row.name, &row.kind, &row.size, &row.decimals};
    for (int c = 0; c < 5; ++c) widths[c] = std::max(widths[c], packet::Utf8Length(*cells[c]));
  }

  std::string out;
  out += "Form: ";
  out += packet.form == packet::PacketForm::kBinary ? "binary" : "XML";
  out += "\nFields: " + std::to_string(packet.fields.size()) + " (" +
         std::to_string(positions.size()) + " with a position)\n";
  for (const FieldRow& row : rows) {
    const std::string* cells[5] = {&row.position, &row.name, &row.kind, &row.size, &row.decimals};
    out += "  ";
    for (int c = 0; c < 5; ++c) {
      AppendColumn(*cells[c], widths[c] + 2, &out);
    }
    out += row.attributes;
    out += '\n';
  }
  out += "Stored records: " + std::to_string(packet.records.size()) + "\n";
  out += "Visible records: " + std::to_string(packet::VisibleRecords(packet).size()) + "\n";
  out += "Dataset properties: " + std::to_string(packet.params.size()) + "\n";
  for (const Property& property : packet.params) {
    out += "  " + property.name + ": " + PropertySummary(packet, property) + "\n";
  }
  return out;
}

}  // namespace tambrel::tools
