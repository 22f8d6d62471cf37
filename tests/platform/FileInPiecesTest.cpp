#include "platform/WholeFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

class FileInPiecesTest : public ::testing::Test {
 protected:
  SystemFileSystem real_;
  FaultInjectingFileSystem fs_{real_};
  TempFolder dir_;
};

// Nothing is created before the first piece; the pieces stand under the
// name, in order, only once the file is finished.
TEST_F(FileInPiecesTest, PiecesStandUnderTheNameOnceFinished) {
  const std::string name = dir_.Join("a.kxd");
  WriteBytes(name, "old");
  FileInPieces file(fs_, name, FileSystem::CreateMode::kReplace);
  EXPECT_EQ(fs_.calls(), 0);
  EXPECT_FALSE(file.created());
  ASSERT_OK(file.Append("first "));
  EXPECT_TRUE(file.created());
  std::string taken = "second ";
  ASSERT_OK(file.AppendTaking(std::move(taken)));
  ASSERT_OK(file.Append(""));
  ASSERT_OK(file.Append("third"));
  EXPECT_EQ(ReadBytes(name), "old");
  ASSERT_OK(file.Finish());
  EXPECT_EQ(ReadBytes(name), "first second third");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kxd"});
  EXPECT_FALSE(file.Append("more").ok());
  EXPECT_EQ(ReadBytes(name), "first second third");
}

TEST_F(FileInPiecesTest, FinishedWithoutAPieceTheFileIsEmpty) {
  const std::string name = dir_.Join("a.kxd");
  FileInPieces file(fs_, name, FileSystem::CreateMode::kMustNotExist);
  ASSERT_OK(file.Finish());
  EXPECT_TRUE(file.created());
  EXPECT_EQ(ReadBytes(name), "");
}

// Left unfinished, or failed at any step, the written pieces are removed
// and the name keeps what it held.
TEST_F(FileInPiecesTest, AnUnfinishedOrFailedFileLeavesNothing) {
  const std::string name = dir_.Join("a.kxd");
  WriteBytes(name, "old");
  {
    FileInPieces file(fs_, name, FileSystem::CreateMode::kReplace);
    ASSERT_OK(file.Append("never published"));
  }
  EXPECT_EQ(ReadBytes(name), "old");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kxd"});

  // Each call up to the publishing Close: NewWritableFile, three Appends,
  // Sync, Close.
  for (int failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(failing);
    fs_.Reset();
    fs_.FailAt(failing, FaultInjectingFileSystem::Mode::kTransient);
    FileInPieces file(fs_, name, FileSystem::CreateMode::kReplace);
    Status status;
    for (const char* piece : {"a", "b", "c"}) {
      if (status.ok()) status = file.Append(piece);
    }
    if (status.ok()) status = file.Finish();
    EXPECT_EQ(status.message(), "Injected fault");
    EXPECT_EQ(file.created(), failing > 1);
    // A failed file stays failed: nothing more is written.
    const int calls = fs_.calls();
    EXPECT_FALSE(file.Append("d").ok());
    EXPECT_FALSE(file.Finish().ok());
    EXPECT_EQ(fs_.calls(), calls);
    EXPECT_EQ(ReadBytes(name), "old");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kxd"});
  }
}

}  // namespace
}  // namespace tambrel
