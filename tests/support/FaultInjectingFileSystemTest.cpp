/*
 * Checks the numbering of calls and the effect of faults against real files in temporary folders.
 * One fixed sequence of five calls runs under several fault settings, and both the results and the
 * number of calls are compared. A second test shows that failed calls leave the files alone and
 * that Reset makes the same object work again.
 */
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::testing {
namespace {

using Mode = FaultInjectingFileSystem::Mode;

// Runs five calls of different kinds and records which succeeded.
std::vector<bool> RunFiveCalls(FaultInjectingFileSystem& fs, const TempFolder& dir) {
  std::vector<bool> ok;
  ok.push_back(fs.FileExists(dir.Join("a")));
  ok.push_back(fs.CopyFile(dir.Join("a"), dir.Join("b")).ok());
  std::unique_ptr<WritableFile> file;
  ok.push_back(fs.NewWritableFile(dir.Join("c"), FileSystem::CreateMode::kReplace, &file).ok());
  // When the open failed, && stops before the call: the result is still recorded as false, but
  // nothing is counted. The list therefore has five entries even when only three calls were made.
  ok.push_back(file != nullptr && file->Append("data").ok());
  ok.push_back(file != nullptr && file->Close().ok());
  return ok;
}

TEST(FaultInjectingFileSystemTest, FailsExactlyTheChosenCalls) {
  // In the case {2, kPersistent}, the copy is call 2 and the open is call 3; both fail, and the
  // count stays at 3. A fault at 6 lies past the last call and never fires.
  struct Case {
    int fail_at;
    Mode mode;
    std::vector<bool> expected;
    int calls;  // a file that failed to open takes no Append or Close
  } cases[] = {
      {0, Mode::kTransient, {true, true, true, true, true}, 5},
      {1, Mode::kTransient, {false, true, true, true, true}, 5},
      {2, Mode::kTransient, {true, false, true, true, true}, 5},
      {3, Mode::kTransient, {true, true, false, false, false}, 3},
      {4, Mode::kTransient, {true, true, true, false, true}, 5},
      {2, Mode::kPersistent, {true, false, false, false, false}, 3},
      {5, Mode::kPersistent, {true, true, true, true, false}, 5},
      {6, Mode::kPersistent, {true, true, true, true, true}, 5},
  };
  SystemFileSystem real;
  for (const Case& c : cases) {
    TempFolder dir;
    // The sequence needs this file: without it FileExists and CopyFile would fail with no fault
    // set.
    WriteBytes(dir.Join("a"), "template");
    FaultInjectingFileSystem fs(real);
    fs.FailAt(c.fail_at, c.mode);
    EXPECT_EQ(RunFiveCalls(fs, dir), c.expected) << "fail at " << c.fail_at;
    EXPECT_EQ(fs.calls(), c.calls);
  }
}

TEST(FaultInjectingFileSystemTest, AFailedCallTouchesNothing) {
  SystemFileSystem real;
  TempFolder dir;
  WriteBytes(dir.Join("a"), "alpha");
  FaultInjectingFileSystem fs(real);
  fs.FailAt(1, Mode::kPersistent);
  Status status = fs.RenameFile(dir.Join("a"), dir.Join("b"));
  EXPECT_EQ(status.message(), "Injected fault");
  EXPECT_FALSE(fs.DeleteFile(dir.Join("a")).ok());
  EXPECT_FALSE(fs.CopyFile(dir.Join("a"), dir.Join("c")).ok());
  // The folder is inspected through ReadBytes and the real file system, because a look through fs
  // would itself fail and add to the faults counted below.
  EXPECT_EQ(ReadBytes(dir.Join("a")), "alpha");
  EXPECT_FALSE(real.FileExists(dir.Join("b")));
  EXPECT_FALSE(real.FileExists(dir.Join("c")));
  EXPECT_EQ(fs.faults_fired(), 3);

  // The mode stays kPersistent, but with no call number set nothing fails. The rename that was
  // refused above now succeeds as call 1.
  fs.Reset();
  EXPECT_OK(fs.RenameFile(dir.Join("a"), dir.Join("b")));
  EXPECT_EQ(fs.calls(), 1);
  EXPECT_EQ(fs.faults_fired(), 0);
}

}  // namespace
}  // namespace tambrel::testing
