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
#include "support/StatusAssertions.h"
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
  ASSERT_OK(LoadPacketFile(fs, kSamples + "/srhrodric-Vendas.cds", &packet));
  EXPECT_EQ(packet.form, PacketForm::kBinary);

  ASSERT_OK(SavePacketFile(fs, dir.Join("vendas.XML"), packet));
  EXPECT_EQ(DetectForm(ReadBytes(dir.Join("vendas.XML"))), PacketForm::kXml);

  Packet again;
  ASSERT_OK(LoadPacketFile(fs, dir.Join("vendas.XML"), &again));
  EXPECT_EQ(again.form, PacketForm::kXml);
  ASSERT_OK(SavePacketFile(fs, dir.Join("vendas.cds"), again));
  EXPECT_EQ(ReadBytes(dir.Join("vendas.cds")), ReadBytes(kSamples + "/srhrodric-Vendas.cds"));
}

TEST(PacketCodecTest, SaveSurfacesEveryFailingFileCall) {
  PosixFileSystem real;
  Packet packet;
  ASSERT_OK(LoadPacketFile(real, kSamples + "/lenusi80-premios.cds", &packet));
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
  EXPECT_OK(SavePacketFile(fs, dir.Join("out.cds"), packet));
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
  ASSERT_DECODED(result);
  ASSERT_EQ(packet.records.size(), 34u);
  std::vector<Value> ids;
  for (size_t index : VisibleRecords(packet)) ids.push_back(packet.records[index].values[0]);
  EXPECT_EQ(ids, (std::vector<Value>{int64_t{5}, int64_t{6}, int64_t{7}, int64_t{8}}));
}

}  // namespace
}  // namespace tambrel::packet
