#include "gui/BitmapStrikes.h"

#include <cstdint>

namespace tambrel::gui {
namespace {

// The file's table directory: a 12-byte header, then 16 bytes per table.
constexpr size_t kDirectoryHeaderSize = 12;
constexpr size_t kTableRecordSize = 16;
// The bitmap location table ("EBLC"): an 8-byte header, then one 48-byte
// size record per strike.
constexpr size_t kLocationHeaderSize = 8;
constexpr size_t kSizeRecordSize = 48;
constexpr size_t kHorizontalAscender = 16;
constexpr size_t kHorizontalDescender = 17;
constexpr size_t kPixelsPerEmY = 45;

uint32_t Read32(std::string_view bytes, size_t at) {
  return uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
         uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
         uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
         uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

uint16_t Read16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                               static_cast<unsigned char>(bytes[at + 1]));
}

// Where the size records of the bitmap location table lie in `font`.
struct SizeRecords {
  size_t first = 0;  // offset of the first record
  size_t count = 0;
};

std::optional<SizeRecords> FindSizeRecords(std::string_view font) {
  if (font.size() < kDirectoryHeaderSize) return std::nullopt;
  const size_t tables = Read16(font, 4);
  if (font.size() < kDirectoryHeaderSize + tables * kTableRecordSize) return std::nullopt;
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = kDirectoryHeaderSize + i * kTableRecordSize;
    if (font.substr(record, 4) != "EBLC") continue;
    const size_t offset = Read32(font, record + 8);
    const size_t length = Read32(font, record + 12);
    if (offset > font.size() || length > font.size() - offset || length < kLocationHeaderSize) {
      return std::nullopt;
    }
    const size_t count = Read32(font, offset + 4);
    if (count > (length - kLocationHeaderSize) / kSizeRecordSize) return std::nullopt;
    return SizeRecords{offset + kLocationHeaderSize, count};
  }
  return std::nullopt;
}

}  // namespace

std::vector<BitmapStrike> ReadBitmapStrikes(std::string_view font) {
  std::vector<BitmapStrike> strikes;
  const std::optional<SizeRecords> records = FindSizeRecords(font);
  if (!records) return strikes;
  for (size_t i = 0; i < records->count; ++i) {
    const size_t record = records->first + i * kSizeRecordSize;
    BitmapStrike strike;
    strike.pixels_per_em = static_cast<unsigned char>(font[record + kPixelsPerEmY]);
    strike.ascender = static_cast<signed char>(font[record + kHorizontalAscender]);
    strike.descender = -static_cast<signed char>(font[record + kHorizontalDescender]);
    strikes.push_back(strike);
  }
  return strikes;
}

std::optional<std::string> WithStrikeFirst(std::string_view font, size_t index) {
  const std::optional<SizeRecords> records = FindSizeRecords(font);
  if (!records || index >= records->count) return std::nullopt;
  std::string copy(font);
  // The records point at their index tables by offsets from the table's
  // start, so they can move freely. The table's start and each record's
  // size are multiples of four bytes, so moving records keeps the sum of the
  // table's four-byte words, which its checksum is.
  const size_t first = records->first;
  const std::string moved = copy.substr(first + index * kSizeRecordSize, kSizeRecordSize);
  copy.replace(first + kSizeRecordSize, index * kSizeRecordSize,
               std::string(font.substr(first, index * kSizeRecordSize)));
  copy.replace(first, kSizeRecordSize, moved);
  return copy;
}

}  // namespace tambrel::gui
