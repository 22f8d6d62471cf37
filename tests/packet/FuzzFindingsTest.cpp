// Inputs the fuzzers once broke the codecs with: each must now pass the same
// round trip the fuzzers demand.

#include <filesystem>

#include <gtest/gtest.h>

#include "RoundTrip.h"
#include "packet/BinaryCodec.h"
#include "packet/XmlCodec.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

TEST(FuzzFindingsTest, EveryFindingPassesTheRoundTrip) {
  const fuzz::Codec binary = {"binary", &DecodeBinary, &EncodeBinary, false};
  const fuzz::Codec xml = {"xml", &DecodeXml, &EncodeXml, false};
  int checked = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TAMBREL_TEST_DATA) + "/fuzz-findings")) {
    const std::string name = entry.path().filename().string();
    const fuzz::Codec& codec = name.starts_with("binary-") ? binary : xml;
    EXPECT_EQ(fuzz::CheckRoundTrip(codec, testing::ReadBytes(entry.path().string())), "") << name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tambrel::packet
