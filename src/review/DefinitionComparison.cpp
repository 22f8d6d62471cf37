/*
 * Compares the field definitions of two packets position by position, and turns attribute bits
 * into words. CompareDefinitions copies each pair of definitions into a DefinitionDifference, sets
 * one flag per part that differs, and keeps the entry only if a flag is set. Sizes are compared in
 * the text form FieldSizeText gives, so a field without a size differs from one with any size.
 */
#include "review/DefinitionComparison.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace tambrel::review {
namespace {

// The bits AttributeNames has a word for. A bit named there but missing here would show twice, as
// its word and again in the hex; one only here would not show at all.
constexpr uint16_t kKnownAttributes =
    packet::kAttrHidden | packet::kAttrReadOnly | packet::kAttrRequired | packet::kAttrLink;

FieldDefinition Definition(const packet::FieldDef& field) {
  return {field.name, field.kind, FieldSizeText(field), packet::FieldDecimals(field),
          field.attributes};
}

}  // namespace

std::string FieldSizeText(const packet::FieldDef& field) {
  const std::optional<int64_t> size = packet::FieldSize(field);
  return size ? std::to_string(*size) : "-";
}

std::vector<DefinitionDifference> CompareDefinitions(const packet::Packet& old_packet,
                                                     const packet::Packet& new_packet) {
  const std::vector<size_t> old_positions = packet::FieldPositions(old_packet);
  const std::vector<size_t> new_positions = packet::FieldPositions(new_packet);
  const size_t shared = std::min(old_positions.size(), new_positions.size());
  std::vector<DefinitionDifference> differences;
  for (size_t position = 0; position < shared; ++position) {
    DefinitionDifference difference;
    difference.position = position;
    // A position is not an index into `fields`: FieldPositions maps one to the other, separately
    // for each packet.
    difference.old_field = Definition(old_packet.fields[old_positions[position]]);
    difference.new_field = Definition(new_packet.fields[new_positions[position]]);
    const FieldDefinition& a = difference.old_field;
    const FieldDefinition& b = difference.new_field;
    difference.name = a.name != b.name;
    difference.kind = a.kind != b.kind;
    difference.size = a.size != b.size;
    difference.decimals = a.decimals != b.decimals;
    difference.attributes = a.attributes != b.attributes;
    if (difference.name || difference.kind || difference.size || difference.decimals ||
        difference.attributes) {
      differences.push_back(std::move(difference));
    }
  }
  return differences;
}

std::vector<std::string> AttributeNames(uint16_t attributes) {
  std::vector<std::string> names;
  if ((attributes & packet::kAttrRequired) != 0) names.emplace_back("required");
  if ((attributes & packet::kAttrReadOnly) != 0) names.emplace_back("read-only");
  if ((attributes & packet::kAttrHidden) != 0) names.emplace_back("hidden");
  if ((attributes & packet::kAttrLink) != 0) names.emplace_back("link");
  if (const uint16_t unknown = attributes & ~kKnownAttributes; unknown != 0) {
    // Holds "0x", four digits and the NUL, 7 bytes: 16 bits never need more than "0xffff".
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(unknown));
    names.emplace_back(hex);
  }
  return names;
}

}  // namespace tambrel::review
