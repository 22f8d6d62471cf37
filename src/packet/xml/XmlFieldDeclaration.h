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

// Field attribute bit 0x0010: seen on every field of a binary packet whose
// XML form (written by the engine) leaves it out. The XML writer leaves it
// out too; the other bits the XML form has no attribute for are refused.
inline constexpr uint16_t kAttrLeftOutOfXml = 0x0010;

// The kind, WIDTH and scale a FIELD declares.
struct FieldDeclaration {
  FieldKind kind = FieldKind::kUnset;
  std::optional<uint16_t> width;
  int decimals = 0;  // scale of a fixed-point field; 0 when DECIMALS is absent
};

// The fieldtype keywords read as the kind of another keyword: "SQLdateTime"
// (seen, with SUBTYPE "Formatted", values like dateTime's) as dateTime and
// "fixedFMT" (seen, with DECIMALS and WIDTH) as fixed. Their binary kinds
// are not known; a field so declared keeps its keyword in
// FieldDef::xml_fieldtype, and the XML writer writes it back.
// The keyword `fieldtype` is read as, or nothing when it is none of these.
std::optional<std::string_view> FieldtypeReadAs(std::string_view fieldtype);

// Resolves the texts of fieldtype, SUBTYPE, WIDTH and DECIMALS (each absent
// or not) into `*declaration`; fieldtype may be one of the keywords above.
// Returns the reason when they declare no field we know (unknown fieldtype,
// WIDTH or DECIMALS not a number that fits 16 bits, DECIMALS over 18 on a
// fixed-point field, bin.hex of width 0), else empty, leaving
// `*declaration` alone on failure. The reader and the writer
// both use it, so that a written FIELD reads back as the kind it was written for.
std::string ResolveFieldDeclaration(std::string_view fieldtype,
                                    std::optional<std::string_view> subtype,
                                    std::optional<std::string_view> width,
                                    std::optional<std::string_view> decimals,
                                    FieldDeclaration* declaration);

// The name of the ROW attribute (and the FIELD's attrname) of `field`: its
// xml_attrname when it has one, else its name.
inline std::string_view RowAttributeName(const FieldDef& field) {
  return field.xml_attrname.empty() ? std::string_view(field.name)
                                    : std::string_view(field.xml_attrname);
}

// Sets `kind`, `size` and `type_word` of `*field` as the binary form frames a
// field so declared.
void ApplyBinaryFraming(const FieldDeclaration& declaration, FieldDef* field);

}  // namespace tambrel::packet::xml
