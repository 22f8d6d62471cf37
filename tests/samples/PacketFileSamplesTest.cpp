// Whole packet files and the packet model over real data packets written by
// the engine: the files of the samples folder (TAMBREL_PACKET_SAMPLES), which
// lives outside the repository. Built only when the samples suite is
// configured.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "packet/XmlCodec.h"
#include "platform/PosixFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::TempFolder;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;

// --- Loading and saving -----------------------------------------------------

TEST(PacketCodecTest, LoadReadsEitherFormAndSaveFollowsTheName) {
  PosixFileSystem fs;
  TempFolder dir;
  Packet packet;
  ASSERT_TRUE(LoadPacketFile(fs, kSamples + "/srhrodric-Vendas.cds", &packet).ok());
  EXPECT_EQ(packet.form, PacketForm::kBinary);

  ASSERT_TRUE(SavePacketFile(fs, dir.Join("vendas.XML"), packet).ok());
  EXPECT_EQ(DetectForm(ReadBytes(dir.Join("vendas.XML"))), PacketForm::kXml);

  Packet again;
  ASSERT_TRUE(LoadPacketFile(fs, dir.Join("vendas.XML"), &again).ok());
  EXPECT_EQ(again.form, PacketForm::kXml);
  ASSERT_TRUE(SavePacketFile(fs, dir.Join("vendas.cds"), again).ok());
  EXPECT_EQ(ReadBytes(dir.Join("vendas.cds")), ReadBytes(kSamples + "/srhrodric-Vendas.cds"));
}

TEST(PacketCodecTest, SaveSurfacesEveryFailingFileCall) {
  PosixFileSystem real;
  Packet packet;
  ASSERT_TRUE(LoadPacketFile(real, kSamples + "/lenusi80-premios.cds", &packet).ok());
  // Create, append, sync, close, folder sync: any of them failing fails the save.
  for (int n = 1; n <= 5; ++n) {
    TempFolder dir;
    FaultInjectingFileSystem fs(real);
    fs.FailAt(n, FaultInjectingFileSystem::Mode::kTransient);
    EXPECT_FALSE(SavePacketFile(fs, dir.Join("out.cds"), packet).ok()) << n;
    EXPECT_EQ(fs.faults_fired(), 1) << n;
  }
  TempFolder dir;
  FaultInjectingFileSystem fs(real);
  EXPECT_TRUE(SavePacketFile(fs, dir.Join("out.cds"), packet).ok());
  EXPECT_EQ(fs.calls(), 5);
}

// --- The view ---------------------------------------------------------------

// A real file with inserts, modifications and deletions: the newest versions
// of the rows not deleted, each where its row was first stored.
TEST(PacketView, RealFileShowsIdsInFirstStoredOrder) {
  const std::string bytes =
      testing::ReadBytes(std::string(TAMBREL_PACKET_SAMPLES) + "/bartbk-dados.xml");
  Packet packet;
  const DecodeResult result = DecodeXml(bytes, &packet);
  ASSERT_TRUE(result.ok) << result.Describe();
  ASSERT_EQ(packet.records.size(), 34u);
  std::vector<Value> ids;
  for (size_t index : VisibleRecords(packet)) ids.push_back(packet.records[index].values[0]);
  EXPECT_EQ(ids, (std::vector<Value>{int64_t{5}, int64_t{6}, int64_t{7}, int64_t{8}}));
}

}  // namespace
}  // namespace tambrel::packet
