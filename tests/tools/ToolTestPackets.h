#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/Packet.h"

namespace tambrel::tools::testing {

// Field definitions for tests, framed through the engine's own property
// helpers so that they read back as a decoded packet's would.
inline dataset::FieldDef Field(std::string name, dataset::FieldKind kind, uint16_t attributes = 0) {
  dataset::FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  field.attributes = attributes;
  return field;
}

inline dataset::FieldDef WithWidth(dataset::FieldDef field, int64_t width) {
  field.properties.push_back(dataset::MakeIntProperty("WIDTH", width));
  return field;
}

inline dataset::FieldDef WithDecimals(dataset::FieldDef field, int64_t decimals) {
  field.properties.push_back(dataset::MakeIntProperty("DECIMALS", decimals));
  return field;
}

inline dataset::FieldDef WithSubtype(dataset::FieldDef field, std::string_view subtype) {
  field.properties.push_back(dataset::MakeStringProperty("SUBTYPE", subtype));
  return field;
}

inline dataset::StoredRecord Record(uint8_t state, std::vector<dataset::Value> values) {
  return dataset::StoredRecord{state, std::move(values)};
}

}  // namespace tambrel::tools::testing
