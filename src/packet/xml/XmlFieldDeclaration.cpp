/*
 * Turns the attribute texts of a FIELD into a kind, width and scale, and those into binary
 * framing. ResolveFieldDeclaration swaps an aliased keyword before the kind lookup, since the
 * later checks depend on the kind, and stores its result only after the last one.
 * ApplyBinaryFraming does no checks of its own.
 */
#include "packet/xml/XmlFieldDeclaration.h"

#include "packet/xml/XmlValues.h"

namespace tambrel::packet::xml {
namespace {

bool ParseUInt16(std::string_view text, uint16_t* out) {
  int64_t value = 0;
  // The bounds keep the narrowing cast below lossless: "65535" fits, "65536" is refused.
  if (!ParseInteger(text, 0, UINT16_MAX, &value)) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

struct FieldtypeAlias {
  std::string_view keyword;
  std::string_view read_as;
};
constexpr FieldtypeAlias kFieldtypeAliases[] = {
    {"SQLdateTime", "dateTime"},
    {"fixedFMT", "fixed"},
};

}  // namespace

std::optional<std::string_view> FieldtypeReadAs(std::string_view fieldtype) {
  for (const FieldtypeAlias& alias : kFieldtypeAliases) {
    // The match is exact, case included; the returned view points at a literal, so it outlives the
    // argument.
    if (alias.keyword == fieldtype) return alias.read_as;
  }
  return std::nullopt;
}

std::string ResolveFieldDeclaration(std::string_view fieldtype,
                                    std::optional<std::string_view> subtype,
                                    std::optional<std::string_view> width,
                                    std::optional<std::string_view> decimals,
                                    FieldDeclaration* declaration) {
  const std::optional<FieldKind> kind =
      KindFromXml(FieldtypeReadAs(fieldtype).value_or(fieldtype), subtype);
  if (!kind) return "unknown fieldtype '" + std::string(fieldtype) + "'";
  FieldDeclaration result;
  result.kind = *kind;
  if (width) {
    uint16_t value = 0;
    if (!ParseUInt16(*width, &value)) return "bad WIDTH '" + std::string(*width) + "'";
    result.width = value;
  }
  if (decimals) {
    uint16_t value = 0;
    if (!ParseUInt16(*decimals, &value)) return "bad DECIMALS '" + std::string(*decimals) + "'";
    // Only fixed-point fields have this limit; other kinds keep any scale that fits 16 bits.
    if (result.kind == FieldKind::kFixed && value > kMaxFixedDecimals) {
      return "DECIMALS " + std::to_string(value) + " is over " + std::to_string(kMaxFixedDecimals);
    }
    result.decimals = value;
  }
  // An absent width does not equal 0, so only an explicit WIDTH of 0 is refused here.
  if (result.kind == FieldKind::kBytes && result.width == 0) return "bin.hex of WIDTH 0";
  *declaration = result;
  return {};
}

void ApplyBinaryFraming(const FieldDeclaration& declaration, FieldDef* field) {
  // Widened by hand so that an absent width stays absent instead of becoming 0.
  const std::optional<int64_t> width =
      declaration.width ? std::optional<int64_t>(*declaration.width) : std::nullopt;
  // A kind without default framing gets a value-initialized one, which still overwrites the
  // field's old size and type word.
  const BinaryFraming framing = DefaultFraming(declaration.kind, width).value_or(BinaryFraming{});
  field->kind = declaration.kind;
  field->size = framing.size;
  field->type_word = framing.type_word;
}

}  // namespace tambrel::packet::xml
