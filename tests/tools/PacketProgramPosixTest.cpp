// The built tambrel-packet with what only POSIX systems have: a full device
// as standard output.

#include <string>

#include <gtest/gtest.h>

#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

const std::string kFixtures = std::string(TAMBREL_TEST_DATA) + "/engine/";

TEST(PacketProgramFixturesTest, DumpToAFullDeviceFails) {
  testing::ExpectDumpToAFullDeviceFails(kFixtures + "change-log.cds");
}

}  // namespace
}  // namespace tambrel::tools
