#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packet/Packet.h"

namespace tambrel::testing {

// Field definitions and packets for tests, framed through the engine's own
// property helpers so that they read back as a decoded packet's would.
inline packet::FieldDef Field(std::string name, packet::FieldKind kind, uint16_t attributes = 0) {
  packet::FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  field.attributes = attributes;
  return field;
}

inline packet::FieldDef WithWidth(packet::FieldDef field, int64_t width) {
  field.properties.push_back(packet::MakeIntProperty("WIDTH", width));
  return field;
}

inline packet::FieldDef WithDecimals(packet::FieldDef field, int64_t decimals) {
  field.properties.push_back(packet::MakeIntProperty("DECIMALS", decimals));
  return field;
}

inline packet::FieldDef WithSubtype(packet::FieldDef field, std::string_view subtype) {
  field.properties.push_back(packet::MakeStringProperty("SUBTYPE", subtype));
  return field;
}

// A packet of `fields` in `form` whose records, all shown, hold `rows`.
inline packet::Packet MakePacket(std::vector<packet::FieldDef> fields,
                                 const std::vector<std::vector<packet::Value>>& rows,
                                 packet::PacketForm form = packet::PacketForm::kBinary) {
  packet::Packet packet;
  packet.form = form;
  packet.fields = std::move(fields);
  for (const std::vector<packet::Value>& row : rows) packet.records.Append(0, row);
  return packet;
}

inline packet::StoredRecord Record(uint8_t state, std::vector<packet::Value> values) {
  return packet::StoredRecord{state, std::move(values)};
}

}  // namespace tambrel::testing
