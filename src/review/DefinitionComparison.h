#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet/Packet.h"

namespace tambrel::review {

// The field definitions of two packets side by side, for what the value
// comparison (ComparePackets) cannot see: two packets whose values are all
// equal may still hold them under other names or kinds, and a clean that
// pairs fields by position moves values without a word otherwise.

// The size a field definition shows: packet::FieldSize in decimal, "-"
// for none ("40", "4", "-").
std::string FieldSizeText(const packet::FieldDef& field);

// One field definition as a report shows it, copied out of its packet so
// that a result outlives the packets it came from.
struct FieldDefinition {
  std::string name;                                    // UTF-8, as stored
  packet::FieldKind kind = packet::FieldKind::kUnset;  // named by packet::KindName
  std::string size;                                    // FieldSizeText: "40", "4", "-"
  std::optional<int64_t> decimals;                     // DECIMALS, when the field has it
  uint16_t attributes = 0;                             // packet::FieldAttribute bits, unknown kept
};

// The definitions at one position both packets have, and which parts of
// them differ (at least one does).
struct DefinitionDifference {
  size_t position = 0;
  FieldDefinition old_field, new_field;
  bool name = false;
  bool kind = false;
  bool size = false;
  bool decimals = false;
  bool attributes = false;

  // The position's values are held under another name or kind in NEW.
  bool MovesValues() const { return name || kind; }
};

// Compares OLD's field definitions with NEW's by position (FieldPositions),
// position P with position P: name (exact bytes), kind, size (the text
// FieldSizeText gives), DECIMALS (absent differs from present) and the
// attribute bits, unknown ones included. Returns one entry per position
// that differs in any of them, in position order; nothing when all are
// equal. Positions only one packet has are not listed: the value
// comparison already tells them (PacketComparison::unmatched_fields).
std::vector<DefinitionDifference> CompareDefinitions(const packet::Packet& old_packet,
                                                     const packet::Packet& new_packet);

// The words for attribute bits, in this order: "required", "read-only",
// "hidden", "link", then any unknown bits together in hex ("0x0030").
// Empty for none.
std::vector<std::string> AttributeNames(uint16_t attributes);

}  // namespace tambrel::review
