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

// The size and digest of each packet of the table as the writers gave them
// when they still built the whole packet in one buffer: however the bytes
// are now handed out, they must come out the same.
const std::map<std::string, std::pair<size_t, uint64_t>> kWrittenBefore = {
    {"every kind, no change log binary", {188703u, 0xf77f65013161fe52u}},
    {"every kind, 20 pending binary", {188962u, 0x7847d1c30a2e5ac8u}},
    {"no records binary", {461u, 0xca46b230ca14c9f2u}},
    {"6000 inserts binary", {36040u, 0xa7104425960c7c79u}},
    {"5460 inserts binary", {32800u, 0xc542850d0453278fu}},
    {"several megabytes binary", {5474179u, 0x8a1a0cf8c07ebd2bu}},
    {"every kind, no change log XML", {282102u, 0x3d1f3056501f5dc0u}},
    {"every kind, 20 pending XML", {282524u, 0x9c208dddfda612edu}},
    {"no records XML", {1115u, 0xa3e4d8d37e274ffau}},
    {"6000 inserts XML", {243998u, 0x30ad57adcf99b0ebu}},
    {"5460 inserts XML", {221858u, 0xfd84cfbabf2f2db4u}},
    {"several megabytes XML", {8272333u, 0x2f4e45292deaafeu}},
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
