#include "platform/PosixFileSystem.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  PosixFileSystem fs_;
  TempFolder dir_;
};

TEST_F(PosixFileSystemTest, FileExistsOnlyForEntriesThatAreNotFolders) {
  WriteBytes(dir_.Join("file"), "x");
  std::filesystem::create_directory(dir_.Join("folder"));
  std::filesystem::create_symlink(dir_.Join("file"), dir_.Join("good-link"));
  std::filesystem::create_symlink(dir_.Join("gone"), dir_.Join("dangling-link"));
  std::filesystem::create_directory_symlink(dir_.Join("folder"), dir_.Join("folder-link"));

  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {dir_.Join("file"), true},
      {dir_.Join("good-link"), true},
      {dir_.Join("folder"), false},
      {dir_.Join("folder-link"), false},
      {dir_.Join("missing"), false},
      {dir_.Join("dangling-link"), false},
      {"", false},
      {dir_.Join("file/inside"), false},
      {dir_.Join("folder") + "/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.FileExists(c.name), c.exists) << c.name;
}

// Names whose attributes the system cannot read, whoever runs the test.
TEST_F(PosixFileSystemTest, FileExistsIsFalseWhenAttributesCannotBeRead) {
  std::filesystem::create_symlink(dir_.Join("loop-b"), dir_.Join("loop-a"));
  std::filesystem::create_symlink(dir_.Join("loop-a"), dir_.Join("loop-b"));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("loop-a")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join(std::string(300, 'n'))));
  EXPECT_FALSE(fs_.FileExists(std::string(5000, '/') + "x"));
}

TEST_F(PosixFileSystemTest, RenameMovesAFileToAFreeName) {
  WriteBytes(dir_.Join("a"), "alpha");
  ASSERT_OK(fs_.RenameFile(dir_.Join("a"), dir_.Join("a.bkp")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("a")));
  EXPECT_EQ(ReadBytes(dir_.Join("a.bkp")), "alpha");
}

TEST_F(PosixFileSystemTest, RenameNeverReplacesAnExistingEntry) {
  WriteBytes(dir_.Join("a"), "alpha");
  WriteBytes(dir_.Join("b"), "beta");
  Status status = fs_.RenameFile(dir_.Join("a"), dir_.Join("b"));
  EXPECT_TRUE(status.IsAlreadyExists());
  EXPECT_EQ(status.message(), "File exists");
  EXPECT_EQ(ReadBytes(dir_.Join("a")), "alpha");
  EXPECT_EQ(ReadBytes(dir_.Join("b")), "beta");

  // A dangling link still occupies the name.
  std::filesystem::create_symlink(dir_.Join("nowhere"), dir_.Join("link"));
  EXPECT_TRUE(fs_.RenameFile(dir_.Join("a"), dir_.Join("link")).IsAlreadyExists());
  EXPECT_EQ(ReadBytes(dir_.Join("a")), "alpha");
}

TEST_F(PosixFileSystemTest, RenameByLinkingNeverReplacesEither) {
  WriteBytes(dir_.Join("a"), "alpha");
  WriteBytes(dir_.Join("b"), "beta");
  EXPECT_TRUE(RenameByLinking(dir_.Join("a"), dir_.Join("b")).IsAlreadyExists());
  EXPECT_EQ(ReadBytes(dir_.Join("a")), "alpha");
  EXPECT_EQ(ReadBytes(dir_.Join("b")), "beta");

  ASSERT_OK(RenameByLinking(dir_.Join("a"), dir_.Join("c")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("a")));
  EXPECT_EQ(ReadBytes(dir_.Join("c")), "alpha");
}

TEST_F(PosixFileSystemTest, RenameOfAMissingFileReportsTheSystemText) {
  Status status = fs_.RenameFile(dir_.Join("missing"), dir_.Join("other"));
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(status.message(), "No such file or directory");
  EXPECT_FALSE(fs_.FileExists(dir_.Join("other")));
}

TEST_F(PosixFileSystemTest, CopyCreatesOrReplacesTheDestination) {
  WriteBytes(dir_.Join("template"), std::string("pristine\0bytes", 14));
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), dir_.Join("fresh")));
  EXPECT_EQ(ReadBytes(dir_.Join("fresh")), std::string("pristine\0bytes", 14));

  WriteBytes(dir_.Join("longer"), std::string(200000, 'z'));
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), dir_.Join("longer")));
  EXPECT_EQ(ReadBytes(dir_.Join("longer")), std::string("pristine\0bytes", 14));
  EXPECT_EQ(ReadBytes(dir_.Join("template")), std::string("pristine\0bytes", 14));
}

TEST_F(PosixFileSystemTest, CopyOfAMissingSourceLeavesTheDestinationAlone) {
  WriteBytes(dir_.Join("dest"), "keep");
  Status status = fs_.CopyFile(dir_.Join("missing"), dir_.Join("dest"));
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(ReadBytes(dir_.Join("dest")), "keep");
}

TEST_F(PosixFileSystemTest, CopyOfAFolderFails) {
  std::filesystem::create_directory(dir_.Join("folder"));
  EXPECT_FALSE(fs_.CopyFile(dir_.Join("folder"), dir_.Join("dest")).ok());
  EXPECT_FALSE(fs_.FileExists(dir_.Join("dest")));
}

// A FIFO would block the read for ever and a device would never end: both
// are refused at once, before anything is read or written.
TEST_F(PosixFileSystemTest, ReadAndCopyTakeOnlyRegularFiles) {
  ASSERT_EQ(::mkfifo(dir_.Join("fifo").c_str(), 0600), 0);
  for (const std::string& source : {dir_.Join("fifo"), std::string("/dev/zero")}) {
    SCOPED_TRACE(source);
    std::string contents = "stale";
    const Status read = fs_.ReadFile(source, &contents);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Not a regular file");
    EXPECT_EQ(contents, "");

    WriteBytes(dir_.Join("dest"), "keep");
    const Status copy = fs_.CopyFile(source, dir_.Join("dest"));
    EXPECT_FALSE(copy.ok());
    EXPECT_EQ(copy.message(), "Not a regular file");
    EXPECT_EQ(ReadBytes(dir_.Join("dest")), "keep");
  }
}

TEST_F(PosixFileSystemTest, DeleteRemovesFilesOnly) {
  WriteBytes(dir_.Join("file"), "x");
  std::filesystem::create_directory(dir_.Join("folder"));
  EXPECT_OK(fs_.DeleteFile(dir_.Join("file")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("file")));
  EXPECT_FALSE(fs_.DeleteFile(dir_.Join("folder")).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Join("folder")));
  EXPECT_TRUE(fs_.DeleteFile(dir_.Join("missing")).IsNotFound());
}

TEST_F(PosixFileSystemTest, ReadFileReadsEverythingOrReportsWhy) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteBytes(dir_.Join("big"), big);
  std::string contents;
  ASSERT_OK(fs_.ReadFile(dir_.Join("big"), &contents));
  EXPECT_EQ(contents, big);

  WriteBytes(dir_.Join("empty"), "");
  ASSERT_OK(fs_.ReadFile(dir_.Join("empty"), &contents));
  EXPECT_TRUE(contents.empty());

  contents = "stale";
  EXPECT_TRUE(fs_.ReadFile(dir_.Join("missing"), &contents).IsNotFound());
  EXPECT_TRUE(contents.empty());

  std::filesystem::create_directory(dir_.Join("folder"));
  Status status = fs_.ReadFile(dir_.Join("folder"), &contents);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Is a directory");
}

TEST_F(PosixFileSystemTest, WritableFileReplacesAndSyncs) {
  WriteBytes(dir_.Join("out"), "old content that is longer");
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(dir_.Join("out"), FileSystem::CreateMode::kReplace, &file));
  EXPECT_OK(file->Append("new "));
  EXPECT_OK(file->Append("bytes"));
  EXPECT_OK(file->Sync());
  EXPECT_OK(file->Close());
  EXPECT_FALSE(file->Close().ok());
  EXPECT_EQ(ReadBytes(dir_.Join("out")), "new bytes");
  EXPECT_OK(fs_.SyncFolderOf(dir_.Join("out")));
}

TEST_F(PosixFileSystemTest, MustNotExistNeverTouchesAnExistingFile) {
  WriteBytes(dir_.Join("taken"), "keep me");
  std::unique_ptr<WritableFile> file;
  Status status =
      fs_.NewWritableFile(dir_.Join("taken"), FileSystem::CreateMode::kMustNotExist, &file);
  EXPECT_TRUE(status.IsAlreadyExists());
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(ReadBytes(dir_.Join("taken")), "keep me");

  ASSERT_OK(fs_.NewWritableFile(dir_.Join("free"), FileSystem::CreateMode::kMustNotExist, &file));
  EXPECT_OK(file->Append("new"));
  EXPECT_OK(file->Close());
  EXPECT_EQ(ReadBytes(dir_.Join("free")), "new");
}

TEST_F(PosixFileSystemTest, NewWritableFileInAMissingFolderFails) {
  std::unique_ptr<WritableFile> file;
  Status status =
      fs_.NewWritableFile(dir_.Join("no/such/out"), FileSystem::CreateMode::kReplace, &file);
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(file, nullptr);
}

TEST_F(PosixFileSystemTest, FullPathJoinsRelativeNamesToTheCurrentFolder) {
  std::string path;
  ASSERT_OK(fs_.FullPath("/abs/name.kxd", &path));
  EXPECT_EQ(path, "/abs/name.kxd");
  ASSERT_OK(fs_.FullPath("rel/name.kxd", &path));
  EXPECT_EQ(path, std::filesystem::current_path().string() + "/rel/name.kxd");
}

TEST_F(PosixFileSystemTest, ExecutablePathIsTheRunningTestProgram) {
  std::string path;
  ASSERT_OK(fs_.ExecutablePath(&path));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
  EXPECT_TRUE(fs_.FileExists(path));
}

}  // namespace
}  // namespace tambrel
