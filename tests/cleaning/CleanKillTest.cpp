// tambrel-clean killed with SIGKILL at many points of a long clean: wherever
// it stops, the user's bytes are whole under the file name or the backup
// name.

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "cleaning/RecordTransfer.h"
#include "packet/PacketCodec.h"
#include "platform/PosixFileSystem.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr int kTreeFormat = 2;
constexpr int kRecords = 60000;
constexpr int kKillPoints = 24;

// The shipped Tree template filled with `count` records.
std::string MakeBigTreeFile(PosixFileSystem& fs, const std::string& path) {
  std::string template_path;
  EXPECT_TRUE(TemplatePath(fs, kTreeFormat, &template_path).ok());
  packet::Packet packet;
  EXPECT_TRUE(packet::LoadPacketFile(fs, template_path, &packet).ok());
  for (int i = 0; i < kRecords; ++i) {
    packet::StoredRecord record;
    record.values.resize(packet.fields.size());
    record.values[0] = "Arvore " + std::to_string(i);
    record.values[1] = std::string("modelos/arvores/carvalho.md3");
    record.values[4] = 1.5 + i;
    record.values[8] = int64_t{i};
    packet::AppendInserted(packet, std::move(record));
  }
  EXPECT_TRUE(packet::SavePacketFile(fs, path, packet).ok());
  return ReadBytes(path);
}

pid_t StartClean(const TempFolder& output, const std::string& file) {
  return testing::StartProgram(TAMBREL_CLEAN_TOOL,
                               {"--format", std::to_string(kTreeFormat), file},
                               output.Join("stdout"), output.Join("stderr"));
}

TEST(CleanKillTest, UsersBytesSurviveAKillAtAnyPoint) {
  PosixFileSystem fs;
  TempFolder dir;
  TempFolder output;  // the tool's messages, outside the folder it cleans in
  const std::string file = dir.Join("floresta.kxd");
  const std::string backup = BackupName(file);
  const std::string original = MakeBigTreeFile(fs, file);
  ASSERT_GT(original.size(), 1'000'000u);

  // One whole run tells how long a clean takes on this machine and build.
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(testing::WaitForProgram(StartClean(output, file)), 0);
  const auto whole_run = Clock::now() - start;
  ASSERT_EQ(ReadBytes(backup), original);

  int killed_midway = 0;
  for (int point = 1; point <= kKillPoints; ++point) {
    SCOPED_TRACE("kill point " + std::to_string(point));
    std::filesystem::remove(backup);
    WriteBytes(file, original);

    const pid_t pid = StartClean(output, file);
    std::this_thread::sleep_for(whole_run * point / (kKillPoints + 1));
    const bool ended_before_kill = kill(pid, SIGKILL) != 0;
    const bool cleaned = testing::WaitForProgram(pid) == 0;
    if (!cleaned && !ended_before_kill) ++killed_midway;

    const bool whole_under_name = fs.FileExists(file) && ReadBytes(file) == original;
    const bool whole_under_backup = fs.FileExists(backup) && ReadBytes(backup) == original;
    EXPECT_TRUE(whole_under_name || whole_under_backup);
    if (whole_under_name) {
      EXPECT_FALSE(fs.FileExists(backup));  // stopped before the rename
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "floresta.kxd" || name == "floresta.kxd.bkp") << name;
    }
  }
  // The points must really fall inside runs, or the test proves nothing.
  EXPECT_GE(killed_midway, kKillPoints / 2);
  std::cout << "kill: " << killed_midway << " of " << kKillPoints
            << " kills landed inside a clean of "
            << std::chrono::duration_cast<std::chrono::milliseconds>(whole_run).count()
            << " ms\n";
}

}  // namespace
}  // namespace tambrel::cleaning
