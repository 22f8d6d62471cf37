// A clean killed with SIGKILL at each file call it makes, both before the
// call reaches the file system and right after it returns: wherever it
// stops, the user's bytes are whole under the file name or the backup name,
// and the next clean either cleans them or refuses without touching them.
//
// The kill points do not depend on timing. One whole clean is counted first;
// then each killed clean runs in a forked child, over a file system that
// kills its own process at the chosen call.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/CleanFixture.h"
#include "support/TreeFiles.h"

namespace tambrel::cleaning {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

using testing::kTreeFormat;
constexpr int kRecords = 300;
// A clean with more calls than this many kill points gets an even spread of
// them, the first and the last included.
constexpr size_t kMaxKillPoints = 200;
// Exit codes of a child that was not killed where it should have been.
constexpr int kEndedUnkilled = 3;
constexpr int kRaiseReturned = 4;
constexpr int kCleanThrew = 5;

enum class KillWhen { kBeforeCall, kAfterCall };

struct KillPoint {
  int call = 0;  // counted from 1; 0 never comes
  KillWhen when = KillWhen::kBeforeCall;
};

// A FileSystem that forwards every call to another and kills its own process
// with SIGKILL at one chosen call, before forwarding it or once it has
// returned. The calls on the files it hands out (Append, Sync, Close) count
// too. It keeps the name of every call, in order.
class KillingFileSystem final : public FileSystem {
 public:
  explicit KillingFileSystem(FileSystem& target) : target_(target) {}

  void KillAt(KillPoint point) { kill_at_ = point; }
  const std::vector<std::string>& calls() const { return calls_; }

  // Makes one counted call: `forward` is what reaches the target.
  template <typename Forward>
  auto Call(const char* name, Forward forward) {
    calls_.emplace_back(name);
    const int n = static_cast<int>(calls_.size());
    if (n == kill_at_.call && kill_at_.when == KillWhen::kBeforeCall) Die();
    auto result = forward();
    if (n == kill_at_.call && kill_at_.when == KillWhen::kAfterCall) Die();
    return result;
  }

  bool FileExists(const std::string& name) override {
    return Call("FileExists", [&] { return target_.FileExists(name); });
  }
  Status RenameFile(const std::string& from, const std::string& to) override {
    return Call("RenameFile", [&] { return target_.RenameFile(from, to); });
  }
  Status CopyFile(const std::string& from, const std::string& to) override {
    return Call("CopyFile", [&] { return target_.CopyFile(from, to); });
  }
  Status CopyPermissions(const std::string& from, const std::string& to) override {
    return Call("CopyPermissions", [&] { return target_.CopyPermissions(from, to); });
  }
  Status DeleteFile(const std::string& name) override {
    return Call("DeleteFile", [&] { return target_.DeleteFile(name); });
  }
  Status ReadFile(const std::string& name, std::string* contents) override {
    return Call("ReadFile", [&] { return target_.ReadFile(name, contents); });
  }
  Status NewWritableFile(const std::string& name, CreateMode mode,
                         std::unique_ptr<WritableFile>* file) override;
  Status SyncFolderOf(const std::string& name) override {
    return Call("SyncFolderOf", [&] { return target_.SyncFolderOf(name); });
  }
  Status FullPath(const std::string& name, std::string* path) override {
    return Call("FullPath", [&] { return target_.FullPath(name, path); });
  }
  Status ExecutablePath(std::string* path) override {
    return Call("ExecutablePath", [&] { return target_.ExecutablePath(path); });
  }

 private:
  [[noreturn]] static void Die() {
    raise(SIGKILL);
    _exit(kRaiseReturned);
  }

  FileSystem& target_;
  KillPoint kill_at_;
  std::vector<std::string> calls_;
};

class KillingWritableFile final : public WritableFile {
 public:
  KillingWritableFile(KillingFileSystem& fs, std::unique_ptr<WritableFile> target)
      : fs_(fs), target_(std::move(target)) {}

  Status Append(std::string_view data) override {
    return fs_.Call("Append", [&] { return target_->Append(data); });
  }
  Status Sync() override {
    return fs_.Call("Sync", [&] { return target_->Sync(); });
  }
  Status Close() override {
    return fs_.Call("Close", [&] { return target_->Close(); });
  }

 private:
  KillingFileSystem& fs_;
  std::unique_ptr<WritableFile> target_;
};

Status KillingFileSystem::NewWritableFile(const std::string& name, CreateMode mode,
                                          std::unique_ptr<WritableFile>* file) {
  return Call("NewWritableFile", [&] {
    file->reset();
    std::unique_ptr<WritableFile> target;
    Status status = target_.NewWritableFile(name, mode, &target);
    if (status.ok()) *file = std::make_unique<KillingWritableFile>(*this, std::move(target));
    return status;
  });
}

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

// One clean of `file` in the Tree format over `fs`, as the window and the
// tool run it; returns the messages it showed.
std::vector<ShownMessage> RunClean(FileSystem& fs, const std::string& file) {
  const dataset::TextForms forms{dataset::FormatSettings()};
  dataset::TClientDataSet reading(fs, forms, "CDSLeitura");
  dataset::TClientDataSet writing(fs, forms, "CDSGravacao");
  RecordedMessages messages;
  HeldDialogName dialog;
  CleanContext context{fs, messages, dialog, reading, writing};
  Clean(context, GivenInputs(kTreeFormat, file));
  return messages.shown;
}

// Runs a clean of `file` in a child process that kills itself at `point`,
// and returns the child's wait status (-1 when it could not be had).
int CleanInChildKilledAt(const std::string& file, KillPoint point) {
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      PosixFileSystem real;
      KillingFileSystem fs(real);
      fs.KillAt(point);
      (void)RunClean(fs, file);
    } catch (...) {
      _exit(kCleanThrew);
    }
    _exit(kEndedUnkilled);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: errno " << errno;
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed: errno " << errno;
      return -1;
    }
  }
  return status;
}

std::string Describe(KillPoint point, const std::vector<std::string>& calls) {
  return std::string(point.when == KillWhen::kBeforeCall ? "killed before" : "killed after") +
         " call " + std::to_string(point.call) + " (" +
         calls[static_cast<size_t>(point.call - 1)] + ")";
}

// Besides the two names, a kill in the middle of a write may leave the
// staged file it was writing (".tambrel-XXXXXX"): never the only copy of
// anything. It is removed, so that each kill point starts alike.
void ExpectOnlyFileAndBackup(const TempFolder& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tambrel-", 0) == 0 && name.size() == 15) {
      std::filesystem::remove(entry.path());
      continue;
    }
    EXPECT_TRUE(name == "floresta.kxd" || name == "floresta.kxd.bkp") << name;
  }
}

TEST(CleanKillTest, UsersBytesSurviveAKillAtAnyFileCall) {
  PosixFileSystem fs;
  TempFolder dir;
  const std::string file = dir.Join("floresta.kxd");
  const std::string backup = BackupName(file);
  const std::string original = testing::WriteTreeFile(fs, file, kRecords);

  // One whole clean, counted: its file calls are the kill points.
  KillingFileSystem counter(fs);
  ASSERT_EQ(RunClean(counter, file), std::vector<ShownMessage>{kDone});
  ASSERT_EQ(ReadBytes(backup), original);
  const std::string cleaned = ReadBytes(file);
  // Else a finished clean could not be told from one that never started.
  ASSERT_NE(cleaned, original);
  const std::vector<std::string> calls = counter.calls();
  const std::vector<KillPoint> points = ChooseKillPoints(calls.size());
  ASSERT_GE(points.size(), 2u);

  const ShownMessage backup_exists{BackupExistsMessage(backup), kFailedCaption,
                                   MessageIcon::kError};
  const ShownMessage not_found{NotFoundMessage(file), "", MessageIcon::kError};
  size_t killed = 0;
  size_t stopped_after_rename = 0;
  for (const KillPoint& point : points) {
    SCOPED_TRACE(Describe(point, calls));
    std::filesystem::remove(backup);
    WriteBytes(file, original);

    const int status = CleanInChildKilledAt(file, point);
    ASSERT_NE(status, -1);
    const bool was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(was_killed) << "wait status " << status;
    if (was_killed) ++killed;

    const bool file_there = fs.FileExists(file);
    const bool backup_there = fs.FileExists(backup);
    const std::string file_bytes = file_there ? ReadBytes(file) : std::string();
    const bool whole_under_name = file_there && file_bytes == original;
    const bool whole_under_backup = backup_there && ReadBytes(backup) == original;
    EXPECT_TRUE(whole_under_name || whole_under_backup);
    if (whole_under_name) {
      EXPECT_FALSE(backup_there);  // stopped before the rename
    }
    if (backup_there) ++stopped_after_rename;
    ExpectOnlyFileAndBackup(dir);

    // The next clean cleans an untouched file; with a backup standing it
    // refuses and leaves both names as they are.
    const std::vector<ShownMessage> shown = RunClean(fs, file);
    ASSERT_EQ(shown.size(), 1u);
    if (!backup_there) {
      EXPECT_EQ(shown.front(), kDone);
      EXPECT_EQ(ReadBytes(backup), original);
      EXPECT_EQ(ReadBytes(file), cleaned);
    } else {
      EXPECT_EQ(shown.front(), file_there ? backup_exists : not_found);
      EXPECT_EQ(ReadBytes(backup), original);
      EXPECT_EQ(fs.FileExists(file), file_there);
      if (file_there) {
        EXPECT_EQ(ReadBytes(file), file_bytes);
      }
    }
    ExpectOnlyFileAndBackup(dir);
  }
  // Every kill landed inside a clean, on both sides of the rename.
  EXPECT_EQ(killed, points.size());
  EXPECT_GT(stopped_after_rename, 0u);
  EXPECT_LT(stopped_after_rename, points.size());
  RecordProperty("file_calls", static_cast<int>(calls.size()));
  RecordProperty("kill_points", static_cast<int>(points.size()));
}

}  // namespace
}  // namespace tambrel::cleaning
