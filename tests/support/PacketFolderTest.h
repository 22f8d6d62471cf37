#pragma once

#include <string>

#include <gtest/gtest.h>

#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TreeFiles.h"

namespace tambrel::testing {

// A test over packet files in a temporary folder of its own, read and
// written through the system's file functions.
class PacketFolderTest : public ::testing::Test {
 protected:
  // The shipped template of `format` (ShippedTemplate).
  packet::Packet Shipped(int format) { return ShippedTemplate(fs_, format); }

  // Writes `packet` to the file `name` of the folder (XML or binary by the
  // name) and returns its path. A failed save fails the running test.
  std::string Save(const std::string& name, const packet::Packet& packet) {
    const std::string path = dir_.Join(name);
    EXPECT_OK(packet::SavePacketFile(fs_, path, packet));
    return path;
  }

  SystemFileSystem fs_;
  TempFolder dir_;
};

}  // namespace tambrel::testing
