// A packet's records checked on another thread are taken by the decode of
// the same bytes that follows, which then gives what it would have given.

#include "packet/PacketCheckedAhead.h"

#include <gtest/gtest.h>

#include <string>

#include "base/StopRequest.h"
#include "packet/BinaryCodec.h"
#include "packet/PacketCodec.h"
#include "support/PacketAssertions.h"
#include "support/TestPackets.h"
#include "support/VariedRecords.h"

namespace tambrel::packet {
namespace {

using testing::Field;
using testing::WithWidth;

// Binary bytes of a packet past the size checked ahead.
std::string LargePacket() {
  Packet shape;
  shape.fields = {Field("Id", FieldKind::kInt32), WithWidth(Field("Nome", FieldKind::kString), 40),
                  Field("Peso", FieldKind::kFloat)};
  std::string bytes;
  EXPECT_TRUE(EncodeBinary(testing::VariedPacket(shape, 60000, 0), &bytes).ok());
  EXPECT_GE(bytes.size(), PacketCheckedAhead::kSmallestCheckedAhead);
  return bytes;
}

// A decode that checks the records itself notices a stop request and
// fails; one that takes them as checked ahead does not check again.
TEST(PacketCheckedAhead, TheDecodeOfTheSameBytesTakesTheCheckedRecords) {
  const SharedBytes bytes = HoldBytes(LargePacket());
  Packet reference;
  ASSERT_TRUE(DecodePacketInPlace(HoldBytes(std::string(bytes->view())), &reference).ok);

  PacketCheckedAhead ahead(bytes);
  ahead.Wait();
  RequestStop(2);
  Packet taken;
  const DecodeResult result = DecodePacketInPlace(bytes, &taken);
  // Other bytes, alike, are checked anew and stop.
  Packet other;
  const DecodeResult stopped = DecodePacketInPlace(HoldBytes(std::string(bytes->view())), &other);
  ClearStopRequest();
  ASSERT_TRUE(result.ok) << result.Describe();
  testing::ExpectSamePacket(taken, reference);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.reason, kStoppedOnRequest);
}

// A packet whose check fails, or was stopped, leaves nothing: the decode
// checks for itself and ends as it would have.
TEST(PacketCheckedAhead, AFailedOrStoppedCheckLeavesTheDecodeItsOwn) {
  std::string broken = LargePacket();
  broken.resize(broken.size() - 3);
  const SharedBytes broken_bytes = HoldBytes(broken);
  Packet expected;
  const DecodeResult expected_result = DecodePacketInPlace(HoldBytes(broken), &expected);
  ASSERT_FALSE(expected_result.ok);
  {
    PacketCheckedAhead ahead(broken_bytes);
    ahead.Wait();
    Packet packet;
    const DecodeResult result = DecodePacketInPlace(broken_bytes, &packet);
    EXPECT_EQ(result.Describe(), expected_result.Describe());
  }

  // Stopped: with the request still standing, the decode checks for itself
  // and stops too, so nothing of the stopped check was taken.
  const SharedBytes bytes = HoldBytes(LargePacket());
  RequestStop(2);
  PacketCheckedAhead stopped(bytes);
  stopped.Wait();
  Packet packet;
  const DecodeResult result = DecodePacketInPlace(bytes, &packet);
  ClearStopRequest();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, kStoppedOnRequest);
}

}  // namespace
}  // namespace tambrel::packet
