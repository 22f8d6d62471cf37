// What every FileSystem promises, checked on the system's own
// (SystemFileSystem): the same cases on Linux and Windows, with the
// system's own words for each failure. What only one system has (links,
// permission bits, attributes, drive letters, UTF-16 names) is in
// PosixFileSystemTest and WindowsFileSystemTest.

#include "platform/SystemFileSystem.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/StatusAssertions.h"
#include "support/SystemReasons.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using testing::AlreadyExistsReason;
using testing::FolderInTheWayReason;
using testing::MissingFileReason;
using testing::MissingFolderReason;
using testing::PathOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The system's words for the failures below, and its names for things.
struct SystemWords {
  std::string already_exists;  // a rename onto a taken name
  std::string missing_file;    // nothing under the name
  std::string missing_folder;  // a folder on the way to the name is missing
  std::string folder;          // a folder where a file is read or written
  Status::Code folder_code;    // how that is reported: Windows says "access denied"
  std::string device;          // a device that would never end when read
  char separator;
  std::string absolute_name;   // an absolute name, as FullPath gives it back
};

#ifdef _WIN32
const SystemWords& Words() {
  static const SystemWords words = {
      AlreadyExistsReason(), MissingFileReason(), MissingFolderReason(), FolderInTheWayReason(),
      Status::Code::kAccessDenied, "NUL", '\\', "C:\\abs\\name.kxd"};
  return words;
}
#else
const SystemWords& Words() {
  static const SystemWords words = {
      AlreadyExistsReason(), MissingFileReason(), MissingFolderReason(), FolderInTheWayReason(),
      Status::Code::kIOError, "/dev/zero", '/', "/abs/name.kxd"};
  return words;
}
#endif

class FileSystemContractTest : public ::testing::Test {
 protected:
  void MakeFolder(const std::string& name) {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf(dir_.Join(name)))) << name;
  }

  SystemFileSystem fs_;
  TempFolder dir_;
};

TEST_F(FileSystemContractTest, FileExistsOnlyForEntriesThatAreNotFolders) {
  WriteBytes(dir_.Join("file"), "x");
  MakeFolder("folder");
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {dir_.Join("file"), true},
      {dir_.Join("folder"), false},
      {dir_.Join("folder") + Words().separator, false},
      {dir_.Join("missing"), false},
      {dir_.Join("file/inside"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.FileExists(c.name), c.exists) << c.name;
}

// On a system that holds names as spelled, the spelling given is the one
// stored whenever it reaches anything; what cannot be reached is reported.
TEST_F(FileSystemContractTest, StoredNameKeepsAnExactSpellingAndReportsAMissingEntry) {
  WriteBytes(dir_.Join("Mapa.kxm"), "x");
  MakeFolder("folder");
  for (const std::string& name : {dir_.Join("Mapa.kxm"), dir_.Join("folder")}) {
    std::string stored = "unchanged";
    ASSERT_OK(fs_.StoredName(name, &stored)) << name;
    EXPECT_EQ(stored, name);
  }
  for (const std::string& name : {dir_.Join("missing.kxm"), dir_.Join("missing/Mapa.kxm")}) {
    std::string stored = "unchanged";
    EXPECT_TRUE(fs_.StoredName(name, &stored).IsNotFound()) << name;
    EXPECT_EQ(stored, "unchanged") << name;
  }
}

TEST_F(FileSystemContractTest, RenameMovesAFileToAFreeName) {
  WriteBytes(dir_.Join("a"), "alpha");
  ASSERT_OK(fs_.RenameFile(dir_.Join("a"), dir_.Join("a.bkp")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("a")));
  EXPECT_EQ(ReadBytes(dir_.Join("a.bkp")), "alpha");
}

TEST_F(FileSystemContractTest, RenameNeverReplacesAnExistingEntry) {
  WriteBytes(dir_.Join("a"), "alpha");
  WriteBytes(dir_.Join("b"), "beta");
  const Status status = fs_.RenameFile(dir_.Join("a"), dir_.Join("b"));
  EXPECT_TRUE(status.IsAlreadyExists());
  EXPECT_EQ(status.message(), Words().already_exists);
  EXPECT_EQ(ReadBytes(dir_.Join("a")), "alpha");
  EXPECT_EQ(ReadBytes(dir_.Join("b")), "beta");
}

TEST_F(FileSystemContractTest, RenameOfAMissingFileReportsTheSystemText) {
  const Status status = fs_.RenameFile(dir_.Join("missing"), dir_.Join("other"));
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(status.message(), Words().missing_file);
  EXPECT_FALSE(fs_.FileExists(dir_.Join("other")));
}

TEST_F(FileSystemContractTest, CopyCreatesOrReplacesTheDestination) {
  const std::string bytes("pristine\0bytes", 14);
  WriteBytes(dir_.Join("template"), bytes);
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), dir_.Join("fresh")));
  EXPECT_EQ(ReadBytes(dir_.Join("fresh")), bytes);

  WriteBytes(dir_.Join("longer"), std::string(200000, 'z'));
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), dir_.Join("longer")));
  EXPECT_EQ(ReadBytes(dir_.Join("longer")), bytes);
  EXPECT_EQ(ReadBytes(dir_.Join("template")), bytes);
}

// A source that is missing or no regular file fails at once; a device
// would never end, so it is refused before anything is read.
TEST_F(FileSystemContractTest, CopyFailuresLeaveTheDestinationAsItWas) {
  MakeFolder("folder");
  WriteBytes(dir_.Join("dest"), "keep");
  struct Case {
    std::string source;
    Status::Code code;
    std::string message;
  } cases[] = {
      {dir_.Join("missing"), Status::Code::kNotFound, Words().missing_file},
      {dir_.Join("no/such/file"), Status::Code::kNotFound, Words().missing_folder},
      {dir_.Join("folder"), Words().folder_code, Words().folder},
      {Words().device, Status::Code::kIOError, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Status status = fs_.CopyFile(c.source, dir_.Join("dest"));
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(ReadBytes(dir_.Join("dest")), "keep");
  }
  // Nor does a failed copy make a new file.
  EXPECT_FALSE(fs_.CopyFile(dir_.Join("folder"), dir_.Join("new")).ok());
  EXPECT_FALSE(fs_.FileExists(dir_.Join("new")));
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"dest", "folder"}));
}

TEST_F(FileSystemContractTest, ReadFileReadsEverythingOrReportsWhy) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteBytes(dir_.Join("big"), big);
  WriteBytes(dir_.Join("empty"), "");
  std::string contents;
  ASSERT_OK(fs_.ReadFile(dir_.Join("big"), &contents));
  EXPECT_EQ(contents, big);
  ASSERT_OK(fs_.ReadFile(dir_.Join("empty"), &contents));
  EXPECT_TRUE(contents.empty());

  MakeFolder("folder");
  struct Case {
    std::string name;
    Status::Code code;
    std::string message;
  } cases[] = {
      {dir_.Join("missing"), Status::Code::kNotFound, Words().missing_file},
      {dir_.Join("folder"), Words().folder_code, Words().folder},
      {Words().device, Status::Code::kIOError, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    contents = "stale";
    const Status status = fs_.ReadFile(c.name, &contents);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(contents, "");
  }
}

TEST_F(FileSystemContractTest, DeleteRemovesFilesOnly) {
  WriteBytes(dir_.Join("file"), "x");
  MakeFolder("folder");
  EXPECT_OK(fs_.DeleteFile(dir_.Join("file")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("file")));
  EXPECT_FALSE(fs_.DeleteFile(dir_.Join("folder")).ok());
  EXPECT_TRUE(std::filesystem::is_directory(PathOf(dir_.Join("folder"))));
  const Status missing = fs_.DeleteFile(dir_.Join("file"));
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.message(), Words().missing_file);
}

TEST_F(FileSystemContractTest, WritableFileReplacesOnlyWhenWhole) {
  WriteBytes(dir_.Join("out"), "old content that is longer");
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(dir_.Join("out"), FileSystem::CreateMode::kReplace, &file));
  EXPECT_OK(file->Append("new "));
  EXPECT_OK(file->Append("bytes"));
  EXPECT_OK(file->Sync());
  // Written beside the name, which holds its old bytes until the close.
  EXPECT_EQ(ReadBytes(dir_.Join("out")), "old content that is longer");
  EXPECT_EQ(dir_.Entries().size(), 2u);
  EXPECT_OK(file->Close());
  EXPECT_FALSE(file->Close().ok());
  EXPECT_EQ(ReadBytes(dir_.Join("out")), "new bytes");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out"});
  EXPECT_OK(fs_.SyncFolderOf(dir_.Join("out")));
}

TEST_F(FileSystemContractTest, MustNotExistNeverTouchesAnExistingEntry) {
  WriteBytes(dir_.Join("taken"), "keep me");
  MakeFolder("folder");
  for (const std::string& name : {dir_.Join("taken"), dir_.Join("folder")}) {
    SCOPED_TRACE(name);
    std::unique_ptr<WritableFile> file;
    const Status status = fs_.NewWritableFile(name, FileSystem::CreateMode::kMustNotExist, &file);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(file, nullptr);
  }
  std::unique_ptr<WritableFile> file;
  EXPECT_TRUE(fs_.NewWritableFile(dir_.Join("taken"), FileSystem::CreateMode::kMustNotExist, &file)
                  .IsAlreadyExists());
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(ReadBytes(dir_.Join("taken")), "keep me");

  // A file that appears while this one is written is not replaced either.
  ASSERT_OK(fs_.NewWritableFile(dir_.Join("free"), FileSystem::CreateMode::kMustNotExist, &file));
  EXPECT_OK(file->Append("new"));
  WriteBytes(dir_.Join("free"), "first");
  EXPECT_TRUE(file->Close().IsAlreadyExists());
  EXPECT_EQ(ReadBytes(dir_.Join("free")), "first");

  ASSERT_OK(fs_.NewWritableFile(dir_.Join("later"), FileSystem::CreateMode::kMustNotExist, &file));
  EXPECT_OK(file->Append("new"));
  EXPECT_OK(file->Close());
  EXPECT_EQ(ReadBytes(dir_.Join("later")), "new");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"folder", "free", "later", "taken"}));
}

TEST_F(FileSystemContractTest, AFileLeftUnclosedOrFailingLeavesNothingBehind) {
  WriteBytes(dir_.Join("out"), "before");
  {
    std::unique_ptr<WritableFile> file;
    ASSERT_OK(fs_.NewWritableFile(dir_.Join("out"), FileSystem::CreateMode::kReplace, &file));
    ASSERT_OK(file->Append("half"));
  }
  EXPECT_EQ(ReadBytes(dir_.Join("out")), "before");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out"});

  // The close fails: the name is now a folder, which a file never replaces.
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(dir_.Join("later"), FileSystem::CreateMode::kReplace, &file));
  MakeFolder("later");
  WriteBytes(dir_.Join("later/inside"), "x");
  EXPECT_FALSE(file->Close().ok());
  EXPECT_EQ(ReadBytes(dir_.Join("later/inside")), "x");
  // A refusal that may pass (Windows' "access denied") keeps the written
  // file for another Close(); given up, it goes.
  file.reset();
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"later", "out"}));

  // A folder under the name is refused before anything is written.
  const Status folder =
      fs_.NewWritableFile(dir_.Join("later"), FileSystem::CreateMode::kReplace, &file);
  EXPECT_EQ(folder.message(), Words().folder);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"later", "out"}));
}

TEST_F(FileSystemContractTest, NewWritableFileInAMissingFolderFails) {
  std::unique_ptr<WritableFile> file;
  const Status status =
      fs_.NewWritableFile(dir_.Join("no/such/out"), FileSystem::CreateMode::kReplace, &file);
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(status.message(), Words().missing_folder);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

TEST_F(FileSystemContractTest, FullPathJoinsRelativeNamesToTheCurrentFolder) {
  const std::u8string current = std::filesystem::current_path().u8string();
  const char sep = Words().separator;
  struct Case {
    std::string name;
    std::string full;
  } cases[] = {
      {Words().absolute_name, Words().absolute_name},
      {"rel/name.kxd", std::string(current.begin(), current.end()) + sep + "rel" + sep + "name.kxd"},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_OK(fs_.FullPath(c.name, &path));
    EXPECT_EQ(path, c.full) << c.name;
  }
}

TEST_F(FileSystemContractTest, ExecutablePathIsTheRunningTestProgram) {
  std::string path;
  ASSERT_OK(fs_.ExecutablePath(&path));
  EXPECT_TRUE(PathOf(path).is_absolute()) << path;
  EXPECT_EQ(PathOf(path).stem(), "tambrel_core_tests") << path;
  EXPECT_TRUE(fs_.FileExists(path));
}

}  // namespace
}  // namespace tambrel
