#include "packet/FieldKinds.h"

#include <cstddef>

namespace tambrel::packet {
namespace {

constexpr bool RowsFollowTheEnum() {
  for (size_t i = 0; i < std::size(kFieldKinds); ++i) {
    if (static_cast<size_t>(kFieldKinds[i].kind) != i) return false;
  }
  return std::size(kFieldKinds) == static_cast<size_t>(FieldKind::kKind27) + 1;
}
static_assert(RowsFollowTheEnum(), "kFieldKinds must hold one row per kind, in enum order");

constexpr int64_t kStringShortWidthLimit = 255;

bool SizeMatches(BinaryFraming row, bool any_size, BinaryFraming framing) {
  return any_size || row.size == framing.size;
}

}  // namespace

const FieldKindInfo& KindInfo(FieldKind kind) {
  const auto index = static_cast<size_t>(kind);
  // A value outside the enum gets row 0, kUnset, so the reference is valid for any argument.
  return index < std::size(kFieldKinds) ? kFieldKinds[index] : kFieldKinds[0];
}

std::optional<BinaryFraming> DefaultFraming(FieldKind kind, std::optional<int64_t> width) {
  if (kind == FieldKind::kUnset) return std::nullopt;
  const BinaryFraming framing = KindInfo(kind).framing;
  // Strings take the prefix their WIDTH needs: WIDTH counts characters for
  // 8-bit text and bytes for wide text (seen: 40, 64 with size 1, 510 with
  // size 2), so the rule is the same number for both.
  // A wide string without WIDTH keeps the 2-byte prefix it always had here.
  if (kind == FieldKind::kString || kind == FieldKind::kWideString) {
    const bool long_prefix = width ? *width > kStringShortWidthLimit : kind == FieldKind::kWideString;
    return BinaryFraming{static_cast<uint16_t>(long_prefix ? 2 : 1), framing.type_word};
  }
  // Kind 27 keeps the size it was read with; a new one takes the seen 4.
  if (kind == FieldKind::kKind27) return BinaryFraming{4, framing.type_word};
  if (kind == FieldKind::kBytes) {
    if (width && *width >= 1 && *width <= 0xFFFF) {
      return BinaryFraming{static_cast<uint16_t>(*width), framing.type_word};
    }
    return BinaryFraming{2, kCodeBytes | kTypeVarying};
  }
  return framing;
}

std::optional<FieldKind> KindFromFraming(BinaryFraming framing,
                                         std::optional<std::string_view> subtype) {
  std::optional<FieldKind> plain;
  for (const FieldKindInfo& row : kFieldKinds) {
    if (row.kind == FieldKind::kUnset || row.framing.type_word != framing.type_word ||
        !SizeMatches(row.framing, row.any_size, framing)) {
      continue;
    }
    if (row.subtype.empty()) {
      if (!plain) plain = row.kind;
    } else if (subtype && *subtype == row.subtype) {
      return row.kind;
    }
  }
  for (const AlsoReadFraming& row : kAlsoReadFramings) {
    if (!plain && row.framing == framing) plain = row.kind;
  }
  return plain;
}

std::optional<FieldKind> KindFromXml(std::string_view fieldtype,
                                     std::optional<std::string_view> subtype) {
  std::optional<FieldKind> plain;
  bool known = false;
  for (const FieldKindInfo& row : kFieldKinds) {
    if (row.xml_keyword.empty() || row.xml_keyword != fieldtype) continue;
    known = true;
    if (row.subtype.empty()) {
      plain = row.kind;
    } else if (subtype && *subtype == row.subtype) {
      return row.kind;
    }
  }
  if (!known) return std::nullopt;
  // Any other SUBTYPE on bin.hex still names a blob of some sort; its bytes
  // are kept as they are.
  if (fieldtype == KindInfo(FieldKind::kBlob).xml_keyword && subtype) return FieldKind::kBlob;
  return plain;
}

}  // namespace tambrel::packet
