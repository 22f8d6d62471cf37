#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::packet::xml {

// What a FIELD element of the XML form declares, and the binary framing that
// a field declared in XML takes. The keywords and SUBTYPEs themselves are in
// the kind table (FieldKinds.h).

// Parts of nested fields nest no deeper than this: the reader and the writer
// recurse, and no real packet comes near it.
inline constexpr int kMaxFieldDepth = 32;

// The kind, WIDTH and scale a FIELD declares.
struct FieldDeclaration {
  FieldKind kind = FieldKind::kUnset;
  std::optional<uint16_t> width;
  int decimals = 0;  // scale of a fixed-point field; 0 when DECIMALS is absent
};

// Resolves the texts of fieldtype, SUBTYPE, WIDTH and DECIMALS (each absent
// or not) into `*declaration`. Returns the reason when they declare no field
// we know (unknown fieldtype, WIDTH or DECIMALS not a number that fits 16
// bits, DECIMALS over 18 on a fixed-point field, bin.hex of width 0), else
// empty, leaving `*declaration` alone on failure. The reader and the writer
// both use it, so that a written FIELD reads back as the kind it was written for.
std::string ResolveFieldDeclaration(std::string_view fieldtype,
                                    std::optional<std::string_view> subtype,
                                    std::optional<std::string_view> width,
                                    std::optional<std::string_view> decimals,
                                    FieldDeclaration* declaration);

// Sets `kind`, `size` and `type_word` of `*field` as the binary form frames a
// field so declared.
void ApplyBinaryFraming(const FieldDeclaration& declaration, FieldDef* field);

}  // namespace tambrel::packet::xml
