#include "base/ContentHash.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tambrel {
namespace {

// Bytes of every value, high ones included, in no run the hash could treat
// specially.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 151 + 7) & 0xFF);
  return bytes;
}

std::string RandomBytes(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Piece sizes that end at `total`: empty and one-byte pieces often, the rest
// around the 32-byte block (so that pieces end on either side of a block's
// end) and now and then up to `largest`.
std::vector<size_t> RandomCuts(std::mt19937_64& random, size_t total, size_t largest) {
  std::vector<size_t> pieces;
  size_t placed = 0;
  while (placed < total) {
    size_t piece;
    switch (random() % 6) {
      case 0:
        piece = 0;
        break;
      case 1:
        piece = 1;
        break;
      case 2:
        piece = random() % (largest + 1);
        break;
      default:
        piece = random() % 70;
        break;
    }
    if (piece > total - placed) piece = total - placed;
    pieces.push_back(piece);
    placed += piece;
  }
  if (random() % 2 == 0) pieces.push_back(0);  // an empty piece after the last byte
  return pieces;
}

std::string Describe(const std::vector<size_t>& pieces) {
  std::string text = "pieces:";
  for (const size_t piece : pieces) text += " " + std::to_string(piece);
  return text;
}

// Stored journals hold these hashes: a change of the algorithm, or of the
// way it is cut into blocks, would make every journal written before look
// damaged. The values come from the one-shot form as it first shipped.
TEST(ContentHashTest, KnownValuesNeverChange) {
  struct Case {
    size_t size;
    uint64_t hash;
  };
  // Sizes on both sides of the 8-byte word and of the 32-byte block.
  const Case cases[] = {
      {0, 0x9090306c6e91ed59ull},       {1, 0x3b7c0914a80d8f0cull},  {7, 0x91fc451900d2a29cull},
      {8, 0xddd85ee54c8c8d97ull},       {9, 0x8dbca64bfa516871ull},  {31, 0x78740d481a083140ull},
      {32, 0x00ac19c982ed5dbbull},      {33, 0xc02cd5fb4db949deull}, {63, 0xd2563105e61e59e4ull},
      {64, 0xeffbaffe023beaf7ull},      {95, 0x8ed053c65b050daeull}, {100, 0x8fcf656fe0e978daull},
      {1 << 20, 0xc146ce04b8b5b5b3ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentHashText(ContentHash(Pattern(c.size))), ContentHashText(c.hash))
        << c.size << " bytes";
  }
  EXPECT_EQ(ContentHashText(ContentHash("clean journal 1\n")), "83861032ad4d563b");
}

// Value() is asked after every piece, so it must leave the stream as it was
// and cover exactly the bytes added so far.
TEST(ContentHashTest, StreamedInAnyPiecesEqualsOneShot) {
  std::mt19937_64 random(20240611);
  for (size_t size = 0; size <= 300; ++size) {
    for (int round = 0; round < 6; ++round) {
      const std::string bytes = RandomBytes(random, size);
      const std::vector<size_t> pieces = RandomCuts(random, size, 100);
      SCOPED_TRACE(std::to_string(size) + " bytes, " + Describe(pieces));
      ContentHasher hasher;
      size_t placed = 0;
      for (const size_t piece : pieces) {
        hasher.Add(std::string_view(bytes).substr(placed, piece));
        placed += piece;
        ASSERT_EQ(hasher.Value(), ContentHash(std::string_view(bytes).substr(0, placed)));
      }
      ASSERT_EQ(placed, size);
    }
  }
}

TEST(ContentHashTest, LargeInputsStreamedEqualOneShot) {
  std::mt19937_64 random(7);
  // A megabyte, and sizes that leave every kind of tail after the last block.
  for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 31, size_t{300007}}) {
    const std::string bytes = RandomBytes(random, size);
    const uint64_t whole = ContentHash(bytes);
    for (const size_t largest : {size_t{40}, size_t{5000}, size}) {
      const std::vector<size_t> pieces = RandomCuts(random, size, largest);
      SCOPED_TRACE(std::to_string(size) + " bytes in " + std::to_string(pieces.size()) +
                   " pieces of at most " + std::to_string(largest));
      ContentHasher hasher;
      size_t placed = 0;
      for (const size_t piece : pieces) {
        hasher.Add(std::string_view(bytes).substr(placed, piece));
        placed += piece;
      }
      ASSERT_EQ(placed, size);
      EXPECT_EQ(hasher.Value(), whole);
    }
  }
}

TEST(ContentHashTest, NothingAddedIsTheHashOfNoBytes) {
  ContentHasher hasher;
  EXPECT_EQ(hasher.Value(), ContentHash(""));
  hasher.Add(std::string_view());  // null data and no size
  EXPECT_EQ(hasher.Value(), ContentHash(""));
  hasher.Add("x");
  EXPECT_EQ(hasher.Value(), ContentHash("x"));
}

// A copy taken mid-stream goes on by itself: the original does not see what
// the copy is given.
TEST(ContentHashTest, CopyForksTheStream) {
  const std::string bytes = Pattern(200);
  ContentHasher first;
  first.Add(std::string_view(bytes).substr(0, 45));
  ContentHasher second = first;
  second.Add(std::string_view(bytes).substr(45, 100));
  first.Add(std::string_view(bytes).substr(45));
  EXPECT_EQ(first.Value(), ContentHash(bytes));
  EXPECT_EQ(second.Value(), ContentHash(std::string_view(bytes).substr(0, 145)));
}

}  // namespace
}  // namespace tambrel
