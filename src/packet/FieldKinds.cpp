#include "packet/FieldKinds.h"

namespace tambrel::packet {
namespace {

constexpr uint16_t kStringShortWidthLimit = 255;

bool SizeMatches(const FieldFramingRow& row, BinaryFraming framing) {
  return row.any_size || row.framing.size == framing.size;
}

}  // namespace

std::optional<BinaryFraming> DefaultFraming(FieldKind kind, std::optional<int64_t> width) {
  if (kind == FieldKind::kString) {
    const bool wide = width && *width > kStringShortWidthLimit;
    return BinaryFraming{static_cast<uint16_t>(wide ? 2 : 1), kCodeString | kTypeVarying};
  }
  if (kind == FieldKind::kBytes) {
    if (width && *width >= 1 && *width <= 0xFFFF) {
      return BinaryFraming{static_cast<uint16_t>(*width), kCodeBytes};
    }
    return BinaryFraming{2, kCodeBytes | kTypeVarying};
  }
  for (const FieldFramingRow& row : kFieldFramings) {
    if (row.kind == kind) return row.framing;
  }
  return std::nullopt;
}

std::optional<FieldKind> KindFromFraming(BinaryFraming framing,
                                         std::optional<std::string_view> subtype) {
  if ((framing.type_word & kTypeArray) != 0) {
    const uint16_t base = framing.type_word & kTypeBaseMask;
    if (framing.type_word > (kTypeArray | kTypeVarying | kTypeBaseMask)) return std::nullopt;
    if (base < kCodeSigned || base > kCodeNestedTable) return std::nullopt;
    return FieldKind::kArray;
  }
  const FieldFramingRow* plain = nullptr;
  for (const FieldFramingRow& row : kFieldFramings) {
    if (row.framing.type_word != framing.type_word || !SizeMatches(row, framing)) continue;
    if (row.subtype == nullptr) {
      if (plain == nullptr) plain = &row;
    } else if (subtype && *subtype == row.subtype) {
      return row.kind;
    }
  }
  if (plain == nullptr) return std::nullopt;
  return plain->kind;
}

std::optional<BinaryFraming> KnownPropertyFraming(std::string_view name) {
  for (const PropertyFramingRow& row : kPropertyFramings) {
    if (name == row.name) return row.framing;
  }
  return std::nullopt;
}

uint64_t ReadLittleEndian(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

void AppendLittleEndian(std::string& out, uint64_t value, size_t width) {
  char bytes[8];
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out.append(bytes, width < 8 ? width : 8);
}

}  // namespace tambrel::packet
