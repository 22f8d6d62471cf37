// The built tambrel-clean interrupted by a signal in the middle of a large
// clean: while it loads the backup, transfers the records, or writes the new
// file. Wherever the signal lands, the program puts the file back as it was,
// says so, and exits with 128 plus the signal's number; a clean that ended
// before the signal was seen is whole. Checked as the kill test checks: the
// bytes under both names, and nothing else left in the folder.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PosixFileSystem.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "support/TreeFiles.h"

namespace tambrel::cleaning {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ReadBytes;
using testing::TempFolder;

// Enough records that a clean lasts well beyond the signal's delays.
constexpr int kRecords = 200000;
// Not a timing requirement: only the bound after which the program is taken
// for hung.
constexpr auto kHungAfter = std::chrono::seconds(120);

// Where the signal is sent: once `ready` holds, after `delay`.
struct SignalPoint {
  const char* what;
  int signal_number;
  bool (*ready)(const std::string& folder, const std::string& file);
  std::chrono::milliseconds delay;
};

bool BackupStands(const std::string&, const std::string& file) {
  return std::filesystem::exists(file + ".bkp");
}

bool StagedFileStands(const std::string& folder, const std::string&) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".tambrel-", 0) == 0) return true;
  }
  return false;
}

// Waits for `pid` up to kHungAfter; kills it and returns -1 when it is hung.
int WaitBounded(pid_t pid, Clock::duration* waited) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      *waited = Clock::now() - start;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() - start > kHungAfter) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(CleanSignalTest, ASignalAnywhereInACleanPutsTheFileBack) {
  PosixFileSystem fs;
  TempFolder project;
  TempFolder output;
  const std::string file = project.Join("floresta.kxd");
  const std::string backup = file + ".bkp";
  const std::string original = testing::WriteTreeFile(fs, file, kRecords);

  const SignalPoint points[] = {
      {"SIGINT as the backup appears", SIGINT, BackupStands, std::chrono::milliseconds(0)},
      {"SIGTERM during the load or transfer", SIGTERM, BackupStands,
       std::chrono::milliseconds(150)},
      {"SIGHUP later in the transfer", SIGHUP, BackupStands, std::chrono::milliseconds(400)},
      {"SIGINT during the write", SIGINT, StagedFileStands, std::chrono::milliseconds(0)},
      {"SIGTERM during the write", SIGTERM, StagedFileStands, std::chrono::milliseconds(0)},
  };
  int interrupted = 0;
  Clock::duration slowest_exit{};
  for (const SignalPoint& point : points) {
    SCOPED_TRACE(point.what);
    std::filesystem::remove(backup);
    testing::WriteBytes(file, original);
    const std::string err = output.Join("stderr");
    const pid_t pid =
        testing::StartProgram(TAMBREL_CLEAN_TOOL, {"--format", "2", file}, output.Join("stdout"), err);
    ASSERT_GT(pid, 0);

    // Polls for the step; a clean that ends first is taken as it is.
    bool sent = false;
    int status = 0;
    while (!sent && waitpid(pid, &status, WNOHANG) == 0) {
      if (point.ready(project.path(), file)) {
        std::this_thread::sleep_for(point.delay);
        sent = kill(pid, point.signal_number) == 0;
      }
    }
    Clock::duration waited{};
    const int code = sent ? WaitBounded(pid, &waited) : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_NE(code, -1) << "hung, or ended abnormally";

    if (code == 128 + point.signal_number) {
      ++interrupted;
      if (waited > slowest_exit) slowest_exit = waited;
      EXPECT_EQ(ReadBytes(file), original);
      EXPECT_FALSE(std::filesystem::exists(backup));
      EXPECT_EQ(ReadBytes(err), file + ": interrupted by " +
                                    std::string(point.signal_number == SIGINT    ? "SIGINT"
                                                : point.signal_number == SIGTERM ? "SIGTERM"
                                                                                 : "SIGHUP") +
                                    "; the file is as it was\n");
    } else {
      // The signal came after the last point where the clean could still
      // go back: it is whole, and says so.
      EXPECT_EQ(code, 0) << ReadBytes(err);
      EXPECT_EQ(ReadBytes(backup), original);
      EXPECT_NE(ReadBytes(file), original);
    }
    for (const auto& entry : std::filesystem::directory_iterator(project.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "floresta.kxd" || name == "floresta.kxd.bkp") << name;
    }
  }
  EXPECT_GT(interrupted, 0);
  RecordProperty("interrupted", interrupted);
  RecordProperty(
      "slowest_exit_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest_exit).count()));
}

}  // namespace
}  // namespace tambrel::cleaning
