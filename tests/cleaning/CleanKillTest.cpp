// A clean ended at once (power loss, End task, SIGKILL; TerminateProcess on
// Windows) at each file call it makes, before the call reaches the file
// system and right after it returns; then the next attempt on that name.
// Wherever the first one stopped, the user's bytes are whole under the file
// name or the backup name, and the next attempt ends with the cleaned file,
// the backup byte for byte the original, and nothing else in the folder: no
// journal, no staged file.
//
// The kill points do not depend on timing. One whole clean is counted first;
// then each killed clean runs in a child process (CleanKillChild.cpp), over
// a file system that ends its own process at the chosen call.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/CleanFixture.h"
#include "cleaning/CleanRun.h"
#include "dataset/FormatSettings.h"
#include "support/KillingFileSystem.h"
#include "support/Subprocess.h"
#include "support/TreeFiles.h"

namespace tambrel::cleaning {
namespace {

using testing::KillPoint;
using testing::KillWhen;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

using testing::kTreeFormat;
constexpr int kRecords = 300;
// A clean with more calls than this many kill points gets an even spread of
// them, the first and the last included.
constexpr size_t kMaxKillPoints = 200;
constexpr int kNotKilled = 3;

// Every call of a clean with `calls` file calls, before and after, or an
// even spread of them when they are more than kMaxKillPoints.
std::vector<KillPoint> ChooseKillPoints(size_t calls) {
  std::vector<KillPoint> all;
  for (size_t n = 1; n <= calls; ++n) {
    all.push_back({static_cast<int>(n), KillWhen::kBeforeCall});
    all.push_back({static_cast<int>(n), KillWhen::kAfterCall});
  }
  if (all.size() <= kMaxKillPoints) return all;
  std::vector<KillPoint> spread;
  for (size_t i = 0; i < kMaxKillPoints; ++i) {
    spread.push_back(all[i * (all.size() - 1) / (kMaxKillPoints - 1)]);
  }
  return spread;
}

// Runs the child on `file`; `point.call` 0 runs the whole clean.
testing::ProgramRun RunChild(const std::string& file, KillPoint point,
                             const std::string& output_folder) {
  return testing::RunProgram(TAMBREL_CLEAN_KILL_CHILD,
                             {file, std::to_string(kTreeFormat), std::to_string(point.call),
                              point.when == KillWhen::kBeforeCall ? "before" : "after"},
                             output_folder);
}

bool EndedByKill(int exit_code) {
#ifdef _WIN32
  return exit_code == testing::kKilledExitCode;
#else
  return exit_code == -1;  // ended by a signal
#endif
}

std::string Describe(KillPoint point, const std::vector<std::string>& calls) {
  return std::string(point.when == KillWhen::kBeforeCall ? "killed before" : "killed after") +
         " call " + std::to_string(point.call) + " (" +
         calls[static_cast<size_t>(point.call - 1)] + ")";
}

std::set<std::string> FolderEntries(const TempFolder& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void Empty(const TempFolder& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove(entry.path());
  }
}

TEST(CleanKillTest, TheNextAttemptEndsCleanedWhereverAKillStoppedTheFirst) {
  SystemFileSystem fs;
  TempFolder dir;
  TempFolder output;
  const std::string file = dir.Join("floresta.kxd");
  const std::string backup = BackupName(file);
  const std::string original = testing::WriteTreeFile(fs, file, kRecords);

  // One whole clean, counted: its file calls are the kill points.
  const testing::ProgramRun whole = RunChild(file, {}, output.path());
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  ASSERT_EQ(ReadBytes(backup), original);
  const std::string cleaned = ReadBytes(file);
  // Else a finished clean could not be told from one that never started.
  ASSERT_NE(cleaned, original);
  const std::vector<std::string> calls = testing::OutputLines(whole.out);
  const std::vector<KillPoint> points = ChooseKillPoints(calls.size());
  ASSERT_GE(points.size(), 2u);

  const std::set<std::string> both = {"floresta.kxd", "floresta.kxd.bkp"};
  const dataset::TextForms forms{dataset::FormatSettings()};
  size_t moved = 0;
  size_t finished_first = 0;
  for (const KillPoint& point : points) {
    SCOPED_TRACE(Describe(point, calls));
    Empty(dir);
    WriteBytes(file, original);

    const testing::ProgramRun killed = RunChild(file, point, output.path());
    EXPECT_TRUE(EndedByKill(killed.exit_code)) << "exit " << killed.exit_code << ": " << killed.err;
    EXPECT_NE(killed.exit_code, kNotKilled);
    const bool whole_under_name = fs.FileExists(file) && ReadBytes(file) == original;
    const bool whole_under_backup = fs.FileExists(backup) && ReadBytes(backup) == original;
    EXPECT_TRUE(whole_under_name || whole_under_backup);
    if (!whole_under_name) ++moved;

    const CleanRun next = RunClean(fs, forms, kTreeFormat, file);
    if (next.message == BackupExistsMessage(backup)) {
      // Killed after the cleaned file took the name: the clean had done its
      // work, and the backup it made is not the only copy of anything.
      ++finished_first;
      EXPECT_EQ(next.outcome.recovery.result == Recovery::Result::kInDoubt, false);
    } else {
      EXPECT_EQ(next.message, kDoneMessage) << next.outcome.reason;
    }
    EXPECT_EQ(ReadBytes(file), cleaned);
    EXPECT_EQ(ReadBytes(backup), original);
    EXPECT_EQ(FolderEntries(dir), both);
  }
  // The kills landed on both sides of the rename, and on both sides of the
  // moment the cleaned file took the name.
  EXPECT_GT(moved, 0u);
  EXPECT_LT(moved, points.size());
  EXPECT_GT(finished_first, 0u);
  EXPECT_LT(finished_first, points.size());
  RecordProperty("file_calls", static_cast<int>(calls.size()));
  RecordProperty("kill_points", static_cast<int>(points.size()));
}

}  // namespace
}  // namespace tambrel::cleaning
