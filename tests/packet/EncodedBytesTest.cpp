#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "packet/PacketCodec.h"
#include "support/EncodedTable.h"
#include "support/StatusAssertions.h"

namespace tambrel::packet {
namespace {

// The size and digest of each packet of the table as the writers give them
// in one buffer (with the engine's layouts: packed decimals, wide strings
// with the prefix their WIDTH needs, trues as FF FF, long metadata as the
// engine writes it, base64 blobs in XML): however the bytes are handed out,
// they must come out the same, and a change of them is a change of the
// format another program reads.
const std::map<std::string, std::pair<size_t, uint64_t>> kWrittenBefore = {
    {"every kind, no change log binary", {188337u, 0xc92770152c56c6c8u}},
    {"every kind, 20 pending binary", {188596u, 0x254ecf859f1085e2u}},
    {"no records binary", {473u, 0x644237d7bfe2c2f6u}},
    {"6000 inserts binary", {108059u, 0x5259658dde303724u}},
    {"5460 inserts binary", {98339u, 0x9a2143dd60d3ccc3u}},
    {"several megabytes binary", {5462876u, 0xf572e87bcbf74212u}},
    {"every kind, no change log XML", {240342u, 0xa2318f2b8b4ba315u}},
    {"every kind, 20 pending XML", {240764u, 0x58139c2566d39b9au}},
    {"no records XML", {1126u, 0x1ae6fa899e077677u}},
    {"6000 inserts XML", {243998u, 0x30ad57adcf99b0ebu}},
    {"5460 inserts XML", {221858u, 0xfd84cfbabf2f2db4u}},
    {"several megabytes XML", {7088082u, 0x2dfbddf930117184u}},
    {"no fields binary", {26u, 0x296270252fa18e47u}},
};

TEST(EncodedBytesTest, EveryPacketOfTheTableComesOutAsItDidFromOneBuffer) {
  for (const testing::EncodedTableCase& c : testing::EncodedTable()) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    ASSERT_OK(EncodePacket(c.packet, c.form, &bytes));
    const auto before = kWrittenBefore.find(c.name);
    if (before == kWrittenBefore.end()) {
      ADD_FAILURE() << "{\"" << c.name << "\", {" << bytes.size() << "u, 0x" << std::hex
                    << testing::Fnv1a64(bytes) << "u}},";
      continue;
    }
    EXPECT_EQ(bytes.size(), before->second.first);
    EXPECT_EQ(testing::Fnv1a64(bytes), before->second.second);
  }
}

}  // namespace
}  // namespace tambrel::packet
