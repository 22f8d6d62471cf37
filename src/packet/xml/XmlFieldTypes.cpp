/*
 * Maps field kinds to their XML keyword and SUBTYPE and back through one constant table, so that
 * reading and writing share a single vocabulary. Resolving a declared field looks up the kind
 * first, because the later DECIMALS and WIDTH checks depend on it, and stores the shape once it
 * has passed. The framing step then takes that shape and fills in the binary side of a field
 * definition.
 */
#include "packet/xml/XmlFieldTypes.h"

#include "packet/FieldKinds.h"
#include "packet/xml/XmlValues.h"

namespace tambrel::packet::xml {
namespace {

struct KindEntry {
  FieldKind kind;
  std::string_view keyword;
  std::string_view subtype;  // the SUBTYPE that selects this kind, or empty
};

// Each kind has one row, which keeps the lookup by kind unambiguous. Keywords may repeat: r8 and
// bin.hex have one row without a SUBTYPE, the plain meaning, and further rows that a SUBTYPE
// selects.
constexpr KindEntry kKinds[] = {
    {FieldKind::kInt16, "i2", ""},
    {FieldKind::kInt32, "i4", ""},
    {FieldKind::kInt64, "i8", ""},
    {FieldKind::kUInt16, "ui2", ""},
    {FieldKind::kUInt32, "ui4", ""},
    {FieldKind::kBoolean, "boolean", ""},
    {FieldKind::kFloat, "r8", ""},
    {FieldKind::kMoney, "r8", "Money"},
    {FieldKind::kFixed, "fixed", ""},
    {FieldKind::kDate, "date", ""},
    {FieldKind::kTime, "time", ""},
    {FieldKind::kDateTime, "dateTime", ""},
    {FieldKind::kString, "string", ""},
    {FieldKind::kWideString, "string.uni", ""},
    {FieldKind::kBytes, "bin.hex", ""},
    {FieldKind::kBlob, "bin.hex", "Binary"},
    {FieldKind::kMemo, "bin.hex", "Text"},
    {FieldKind::kGraphic, "bin.hex", "Graphics"},
    {FieldKind::kWideMemo, "bin.hex", "WideText"},
    {FieldKind::kNestedTable, "nested", ""},
};

// The pointer refers to the constant table, so it stays valid for the whole run; null means the
// kind has no row.
const KindEntry* EntryForKind(FieldKind kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

// An exact SUBTYPE match wins wherever its row stands; otherwise the plain row decides. So r8 with
// Money gives kMoney, while r8 with an unlisted SUBTYPE falls back to kFloat. For bin.hex, no
// SUBTYPE gives kBytes, but one that is present and matches no row, even an empty one, gives
// kBlob.
std::optional<FieldKind> KindFor(std::string_view fieldtype,
                                 std::optional<std::string_view> subtype) {
  std::optional<FieldKind> plain;
  bool known = false;
  for (const KindEntry& entry : kKinds) {
    if (entry.keyword != fieldtype) continue;
    known = true;
    if (entry.subtype.empty()) {
      plain = entry.kind;
    } else if (subtype && *subtype == entry.subtype) {
      return entry.kind;
    }
  }
  if (!known) return std::nullopt;
  // Any other SUBTYPE on bin.hex still names a blob of some sort; its bytes
  // are kept as they are.
  if (fieldtype == "bin.hex" && subtype) return FieldKind::kBlob;
  return plain;
}

bool ParseUInt16(std::string_view text, uint16_t* out) {
  int64_t value = 0;
  if (!ParseInteger(text, 0, UINT16_MAX, &value)) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::string_view KeywordForKind(FieldKind kind) {
  const KindEntry* entry = EntryForKind(kind);
  return entry ? entry->keyword : std::string_view();
}

std::string_view SubtypeForKind(FieldKind kind) {
  const KindEntry* entry = EntryForKind(kind);
  return entry ? entry->subtype : std::string_view();
}

// Of these three, kNestedTable alone has a row in the table and so can come out of a declared
// fieldtype.
bool IsNestedKind(FieldKind kind) {
  return kind == FieldKind::kNestedRecord || kind == FieldKind::kArray ||
         kind == FieldKind::kNestedTable;
}

std::string ResolveFieldShape(std::string_view fieldtype, std::optional<std::string_view> subtype,
                              std::optional<std::string_view> width,
                              std::optional<std::string_view> decimals, FieldShape* shape) {
  const std::optional<FieldKind> kind = KindFor(fieldtype, subtype);
  if (!kind) return "unknown fieldtype '" + std::string(fieldtype) + "'";
  FieldShape result;
  result.kind = *kind;
  if (width) {
    uint16_t value = 0;
    if (!ParseUInt16(*width, &value)) return "bad WIDTH '" + std::string(*width) + "'";
    result.width = value;
  }
  if (decimals) {
    uint16_t value = 0;
    if (!ParseUInt16(*decimals, &value)) return "bad DECIMALS '" + std::string(*decimals) + "'";
    // The limit applies to the resolved kind; on other kinds a DECIMALS of up to 65535 is stored
    // as it stands.
    if (result.kind == FieldKind::kFixed && value > kMaxFixedDecimals) {
      return "DECIMALS " + std::to_string(value) + " is over " + std::to_string(kMaxFixedDecimals);
    }
    result.decimals = value;
  }
  // Blob kinds share the bin.hex keyword but pass with WIDTH 0; the check concerns kBytes alone.
  if (result.kind == FieldKind::kBytes && result.width == 0) return "bin.hex of WIDTH 0";
  *shape = result;
  return {};
}

void ApplyBinaryFraming(const FieldShape& shape, FieldDef* field) {
  const std::optional<int64_t> width =
      shape.width ? std::optional<int64_t>(*shape.width) : std::nullopt;
  const BinaryFraming framing = DefaultFraming(shape.kind, width).value_or(BinaryFraming{});
  field->kind = shape.kind;
  field->size = framing.size;
  field->type_word = framing.type_word;
}

}  // namespace tambrel::packet::xml
