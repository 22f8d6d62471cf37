// Inputs the fuzzers once broke the codecs with: each must now pass the same
// round trips the fuzzers demand, in its own form and through the other.

#include <filesystem>

#include <gtest/gtest.h>

#include "RoundTrip.h"
#include "packet/BinaryCodec.h"
#include "packet/XmlCodec.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

TEST(FuzzFindingsTest, EveryFindingPassesTheRoundTrip) {
  const fuzz::Codec binary = {"binary", &DecodeBinary, &EncodeBinary, true, true};
  const fuzz::Codec xml = {"xml", &DecodeXml, &EncodeXml, false, false};
  int checked = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TAMBREL_TEST_DATA) + "/fuzz-findings")) {
    const std::string name = entry.path().filename().string();
    const bool is_binary = name.starts_with("binary-");
    const fuzz::Codec& codec = is_binary ? binary : xml;
    const std::string bytes = testing::ReadBytes(entry.path().string());
    EXPECT_EQ(fuzz::CheckRoundTrip(codec, bytes), "") << name;
    EXPECT_EQ(fuzz::CheckCrossForm(codec, is_binary ? xml : binary, bytes), "") << name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tambrel::packet
