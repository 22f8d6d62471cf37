/*
 * Checks the reading and reordering of bitmap strikes in a font file, using small files built in
 * memory. FontWith lays out a header, two directory entries and two tables through Put16 and
 * Put32, then seals the strike table with WordSum. The tests read strikes back, move one to the
 * front, damage the file in several ways, and at the end read the installed font if there is one.
 */
#include "gui/BitmapStrikes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/FormFonts.h"

namespace tambrel::gui {
namespace {

// Writes the highest byte first, so 0x00020000 becomes 00 02 00 00. The four bytes must already
// exist, since the string is not grown.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value);
}

// Adds up big-endian 32-bit words, wrapping on overflow. Addition ignores order, so moving whole
// groups of four bytes within the range leaves the sum unchanged.
uint32_t WordSum(const std::string& bytes, size_t at, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t j = 0; j < 4; ++j) {
      const size_t k = at + i + j;
      // A length that is no multiple of four has its last word filled up with zero bytes, not with
      // whatever follows the range.
      word = word << 8 | (k < at + length ? static_cast<unsigned char>(bytes[k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

// The descender is a positive distance below the baseline here; the file stores it negated.
struct Strike {
  int ppem, ascender, descender;
};

// A font file with a table before the bitmap location table, so that its
// offset is not the first, and one 48-byte size record per strike; each
// record's index-table offset and glyph range tell them apart.
std::string FontWith(const std::vector<Strike>& strikes) {
  // The table has an 8-byte header and 48 bytes per strike: 152 bytes for three strikes.
  const size_t eblc_length = 8 + 48 * strikes.size();
  // The 12-byte header and two 16-byte directory entries end at 44, so the strike table starts at
  // 52, after the 8 bytes of head.
  const size_t head_at = 12 + 2 * 16;
  const size_t eblc_at = head_at + 8;
  std::string bytes(eblc_at + eblc_length, '\0');
  Put32(bytes, 0, 0x00010000);
  Put16(bytes, 4, 2);
  bytes.replace(12, 4, "head");
  // In a directory entry the tag comes first, then the checksum at 4, the offset at 8 and the
  // length at 12.
  Put32(bytes, 12 + 8, head_at);
  Put32(bytes, 12 + 12, 8);
  bytes.replace(28, 4, "EBLC");
  Put32(bytes, 28 + 8, eblc_at);
  Put32(bytes, 28 + 12, static_cast<uint32_t>(eblc_length));
  Put32(bytes, eblc_at, 0x00020000);
  Put32(bytes, eblc_at + 4, static_cast<uint32_t>(strikes.size()));
  for (size_t i = 0; i < strikes.size(); ++i) {
    const size_t record = eblc_at + 8 + 48 * i;
    Put32(bytes, record, static_cast<uint32_t>(1000 + i));
    bytes[record + 16] = static_cast<char>(strikes[i].ascender);
    // A descender of 2 is stored as the signed byte -2, which is 0xFE.
    bytes[record + 17] = static_cast<char>(-strikes[i].descender);
    Put16(bytes, record + 42, static_cast<uint16_t>(500 + i));
    bytes[record + 44] = static_cast<char>(strikes[i].ppem);
    bytes[record + 45] = static_cast<char>(strikes[i].ppem);
  }
  // Comes last because the sum covers the records. It is stored in the directory, outside the
  // summed range, so writing it does not change the sum.
  Put32(bytes, 28 + 4, WordSum(bytes, eblc_at, eblc_length));
  return bytes;
}

TEST(BitmapStrikes, ReadsEveryStrikeInTheFilesOrder) {
  const std::vector<BitmapStrike> strikes =
      ReadBitmapStrikes(FontWith({{13, 11, 2}, {16, 13, 3}, {20, 16, 4}}));
  ASSERT_EQ(strikes.size(), 3u);
  EXPECT_EQ(strikes[0].pixels_per_em, 13);
  EXPECT_EQ(strikes[0].ascender, 11);
  EXPECT_EQ(strikes[0].descender, 2);
  EXPECT_EQ(strikes[1].pixels_per_em, 16);
  EXPECT_EQ(strikes[2].pixels_per_em, 20);
  EXPECT_EQ(strikes[2].descender, 4);
}

TEST(BitmapStrikes, PutsTheChosenStrikeFirstAndKeepsTheRestAndTheChecksum) {
  const std::string font = FontWith({{13, 11, 2}, {16, 13, 3}, {20, 16, 4}});
  // The records start at 60: header, two directory entries, the 8 bytes of head and the strike
  // table's own 8-byte header.
  const size_t records = 12 + 2 * 16 + 8 + 8;
  const auto record = [records](const std::string& bytes, size_t i) {
    return bytes.substr(records + 48 * i, 48);
  };
  struct Case {
    size_t first;
    std::vector<size_t> order;  // the original records, in their new order
  };
  // The chosen record moves to the front and the others keep their relative order; it is no swap.
  // Choosing 2 gives 2, 0, 1, where a swap would give 2, 1, 0.
  for (const Case& c : {Case{0, {0, 1, 2}}, Case{1, {1, 0, 2}}, Case{2, {2, 0, 1}}}) {
    SCOPED_TRACE(c.first);
    const std::optional<std::string> view = WithStrikeFirst(font, c.first);
    ASSERT_TRUE(view.has_value());
    ASSERT_EQ(view->size(), font.size());
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(record(*view, i), record(font, c.order[i]));
    // Everything before the records is as it was, the checksum included.
    EXPECT_EQ(view->substr(0, records), font.substr(0, records));
    // The sum runs over the whole strike table, from 52 for 152 bytes. Each record is twelve whole
    // words, so the stored checksum stays true after the move.
    EXPECT_EQ(WordSum(*view, records - 8, 8 + 48 * 3), WordSum(font, records - 8, 8 + 48 * 3));
    EXPECT_EQ(ReadBitmapStrikes(*view).front().pixels_per_em,
              ReadBitmapStrikes(font)[c.first].pixels_per_em);
  }
}

TEST(BitmapStrikes, AFileWithoutWholeBitmapTablesHasNoStrikes) {
  const std::string font = FontWith({{13, 11, 2}, {16, 13, 3}});
  std::string no_table = font;
  // Changes only the tag, so the directory stays well formed but names no strike table.
  no_table.replace(28, 4, "glyf");
  std::string table_past_end = font;
  // The offset equals the file's size, 156 bytes, so the table would begin just where the file
  // ends.
  Put32(table_past_end, 28 + 8, static_cast<uint32_t>(font.size()));
  std::string too_many_records = font;
  // This is the strike count at 56. Three records would need 152 bytes, but the table's length is
  // 104.
  Put32(too_many_records, 12 + 2 * 16 + 8 + 4, 3);
  std::string too_many_tables = font;
  // Forty directory entries would need 12 + 40 * 16 = 652 bytes.
  Put16(too_many_tables, 4, 40);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header only", font.substr(0, 12)},
      {"no bitmap location table", no_table},
      {"table past the end", table_past_end},
      {"more records than the table holds", too_many_records},
      {"directory past the end", too_many_tables},
      {"cut in the records", font.substr(0, font.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(ReadBitmapStrikes(c.bytes).empty());
    EXPECT_FALSE(WithStrikeFirst(c.bytes, 0).has_value());
  }
  // The undamaged file has strikes 0 and 1, so index 2 is the first one out of range.
  EXPECT_FALSE(WithStrikeFirst(font, 2).has_value());
}

TEST(BitmapStrikes, TheFormsFontComesInThreeSizes) {
  QFile file(QString::fromLatin1(kMsSansSerifPath));
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "fonts-wine is not installed";
  // The string view passed on below does not own these bytes, so the array has to outlive the
  // reading.
  const QByteArray bytes = file.readAll();
  const std::vector<BitmapStrike> strikes =
      ReadBitmapStrikes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  ASSERT_EQ(strikes.size(), 3u);
  // Their text heights: ascender and descender make up the size.
  for (const BitmapStrike& strike : strikes) {
    EXPECT_EQ(strike.ascender + strike.descender, strike.pixels_per_em);
  }
  EXPECT_EQ(strikes[0].pixels_per_em, 13);
  EXPECT_EQ(strikes[1].pixels_per_em, 16);
  EXPECT_EQ(strikes[2].pixels_per_em, 20);
}

}  // namespace
}  // namespace tambrel::gui
