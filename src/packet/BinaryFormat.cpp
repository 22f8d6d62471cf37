/*
 * Looks up property framings in a table and converts integers to and from little-endian bytes with
 * shifts, so the results do not depend on the host's byte order.
 */
#include "packet/BinaryFormat.h"

namespace tambrel::packet {

std::optional<BinaryFraming> KnownPropertyFraming(std::string_view name) {
  for (const PropertyFramingRow& row : kPropertyFramings) {
    if (name == row.name) return row.framing;
  }
  return std::nullopt;
}

uint64_t ReadLittleEndian(std::string_view bytes) {
  uint64_t value = 0;
  // Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234.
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

int64_t SignExtend(uint64_t raw, size_t width) {
  if (width >= 8) return static_cast<int64_t>(raw);
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  // For width 2 and raw 0xFFFE, the xor with 0x8000 gives 0x7FFE, and the subtraction wraps to -2.
  return static_cast<int64_t>(((raw & ((sign << 1) - 1)) ^ sign) - sign);
}

void PutLittleEndian(std::string& out, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width && i < 8; ++i) {
    out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace tambrel::packet
