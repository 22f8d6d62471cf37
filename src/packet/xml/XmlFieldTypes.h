#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::packet::xml {

// The field vocabulary of the XML form: fieldtype keywords and SUBTYPE, and
// the binary framing that a field declared in XML takes.

// Parts of nested fields nest no deeper than this: the reader and the writer
// recurse, and no real packet comes near it.
inline constexpr int kMaxFieldDepth = 32;

// 10^18 is the largest power of ten an int64 holds.
inline constexpr int kMaxFixedDecimals = 18;

// The fieldtype keyword of `kind`; empty for kinds the XML form cannot
// declare (unset, nested record, array).
std::string_view KeywordForKind(FieldKind kind);

// The SUBTYPE that `kind` needs in the XML form ("Money", "Binary", "Text",
// "Graphics", "WideText"); empty when the kind needs none.
std::string_view SubtypeForKind(FieldKind kind);

// Kinds whose definitions load but whose values are refused.
bool IsNestedKind(FieldKind kind);

// What a FIELD declares.
struct FieldShape {
  FieldKind kind = FieldKind::kUnset;
  std::optional<uint16_t> width;
  int decimals = 0;  // scale of a fixed-point field; 0 when DECIMALS is absent
};

// Resolves the texts of fieldtype, SUBTYPE, WIDTH and DECIMALS (each absent
// or not) into `*shape`. Returns the reason when they declare no field we
// know (unknown fieldtype, WIDTH or DECIMALS not a number that fits 16 bits,
// DECIMALS over 18 on a fixed-point field, bin.hex of width 0), else empty.
// The reader and the writer both use it, so that a written FIELD reads back
// as the kind it was written for.
std::string ResolveFieldShape(std::string_view fieldtype, std::optional<std::string_view> subtype,
                              std::optional<std::string_view> width,
                              std::optional<std::string_view> decimals, FieldShape* shape);

// Sets `kind`, `size` and `type_word` of `*field` as the binary form frames a
// field of `shape`.
void ApplyBinaryFraming(const FieldShape& shape, FieldDef* field);

}  // namespace tambrel::packet::xml
