#include "platform/WindowsFileSystem.h"

// The test sets up attributes and reads the system's own messages with the
// same file functions the layer under test is built on.
#include <windows.h>
#undef CopyFile
#undef DeleteFile

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using testing::PathOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The system's text for `error` as a person reads it, in UTF-8, without the
// line break FormatMessage ends it with.
std::string SystemText(DWORD error) {
  wchar_t buffer[512];
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  const std::u8string utf8 = std::filesystem::path(text).u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::wstring Wide(const std::string& name) { return PathOf(name).wstring(); }

DWORD AttributesOf(const std::string& name) { return ::GetFileAttributesW(Wide(name).c_str()); }

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  WindowsFileSystem fs_;
  TempFolder dir_;
};

TEST_F(WindowsFileSystemTest, FileExistsOnlyForEntriesThatAreNotFolders) {
  WriteBytes(dir_.Join("file"), "x");
  WriteBytes(dir_.Join("ção 日本.kxd"), "x");
  std::filesystem::create_directory(PathOf(dir_.Join("folder")));
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {dir_.Join("file"), true},
      {dir_.Join("ção 日本.kxd"), true},
      {dir_.Join("folder"), false},
      {dir_.Join("folder") + "\\", false},
      {dir_.Join("missing"), false},
      {dir_.Join("file/inside"), false},
      {"", false},
      {dir_.Join("\xff\xfe.kxd"), false},  // not UTF-8: no name at all
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.FileExists(c.name), c.exists) << c.name;
}

TEST_F(WindowsFileSystemTest, RenameMovesToAFreeNameAndNeverReplaces) {
  WriteBytes(dir_.Join("a"), "alpha");
  WriteBytes(dir_.Join("b"), "beta");
  const Status taken = fs_.RenameFile(dir_.Join("a"), dir_.Join("b"));
  EXPECT_TRUE(taken.IsAlreadyExists());
  EXPECT_EQ(taken.message(), SystemText(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadBytes(dir_.Join("a")), "alpha");
  EXPECT_EQ(ReadBytes(dir_.Join("b")), "beta");

  ASSERT_OK(fs_.RenameFile(dir_.Join("a"), dir_.Join("a.bkp")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("a")));
  EXPECT_EQ(ReadBytes(dir_.Join("a.bkp")), "alpha");

  const Status missing = fs_.RenameFile(dir_.Join("missing"), dir_.Join("other"));
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.message(), SystemText(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("other")));
}

TEST_F(WindowsFileSystemTest, CopyCreatesOrReplacesAndLeavesTheDestinationAloneOnFailure) {
  const std::string bytes("pristine\0bytes", 14);
  WriteBytes(dir_.Join("template"), bytes);
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), dir_.Join("fresh")));
  EXPECT_EQ(ReadBytes(dir_.Join("fresh")), bytes);

  WriteBytes(dir_.Join("longer"), std::string(200000, 'z'));
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), dir_.Join("longer")));
  EXPECT_EQ(ReadBytes(dir_.Join("longer")), bytes);
  EXPECT_EQ(ReadBytes(dir_.Join("template")), bytes);

  std::filesystem::create_directory(PathOf(dir_.Join("folder")));
  WriteBytes(dir_.Join("dest"), "keep");
  struct Case {
    std::string source;
    Status::Code code;
    std::string message;
  } cases[] = {
      {dir_.Join("missing"), Status::Code::kNotFound, SystemText(ERROR_FILE_NOT_FOUND)},
      {dir_.Join("no/such/file"), Status::Code::kNotFound, SystemText(ERROR_PATH_NOT_FOUND)},
      {dir_.Join("folder"), Status::Code::kIOError, SystemText(ERROR_ACCESS_DENIED)},
      {"NUL", Status::Code::kIOError, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Status status = fs_.CopyFile(c.source, dir_.Join("dest"));
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(ReadBytes(dir_.Join("dest")), "keep");
  }
  EXPECT_EQ(dir_.Entries(),
            (std::vector<std::string>{"dest", "folder", "fresh", "longer", "template"}));
}

TEST_F(WindowsFileSystemTest, ReadFileReadsRegularFilesOnly) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteBytes(dir_.Join("big"), big);
  WriteBytes(dir_.Join("empty"), "");
  std::string contents;
  ASSERT_OK(fs_.ReadFile(dir_.Join("big"), &contents));
  EXPECT_EQ(contents, big);
  ASSERT_OK(fs_.ReadFile(dir_.Join("empty"), &contents));
  EXPECT_TRUE(contents.empty());

  std::filesystem::create_directory(PathOf(dir_.Join("folder")));
  struct Case {
    std::string name;
    Status::Code code;
    std::string message;
  } cases[] = {
      {dir_.Join("missing"), Status::Code::kNotFound, SystemText(ERROR_FILE_NOT_FOUND)},
      {dir_.Join("folder"), Status::Code::kIOError, SystemText(ERROR_ACCESS_DENIED)},
      {"NUL", Status::Code::kIOError, "Not a regular file"},
      {"\xc3(.kxd", Status::Code::kInvalidArgument, "The file name is not valid UTF-8"},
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

TEST_F(WindowsFileSystemTest, DeleteRemovesFilesOnly) {
  WriteBytes(dir_.Join("file"), "x");
  std::filesystem::create_directory(PathOf(dir_.Join("folder")));
  EXPECT_OK(fs_.DeleteFile(dir_.Join("file")));
  EXPECT_FALSE(fs_.FileExists(dir_.Join("file")));
  EXPECT_FALSE(fs_.DeleteFile(dir_.Join("folder")).ok());
  EXPECT_TRUE(std::filesystem::is_directory(PathOf(dir_.Join("folder"))));
  const Status missing = fs_.DeleteFile(dir_.Join("file"));
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.message(), SystemText(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsFileSystemTest, WritableFileReplacesOnlyWhenWhole) {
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

TEST_F(WindowsFileSystemTest, MustNotExistNeverTouchesAnExistingEntry) {
  WriteBytes(dir_.Join("taken"), "keep me");
  std::filesystem::create_directory(PathOf(dir_.Join("folder")));
  for (const std::string& name : {dir_.Join("taken"), dir_.Join("folder")}) {
    SCOPED_TRACE(name);
    std::unique_ptr<WritableFile> file;
    const Status status =
        fs_.NewWritableFile(name, FileSystem::CreateMode::kMustNotExist, &file);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(file, nullptr);
  }
  std::unique_ptr<WritableFile> file;
  EXPECT_TRUE(fs_.NewWritableFile(dir_.Join("taken"), FileSystem::CreateMode::kMustNotExist, &file)
                  .IsAlreadyExists());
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

TEST_F(WindowsFileSystemTest, StagedWritesLeaveNothingBehindOnFailure) {
  WriteBytes(dir_.Join("out"), "before");
  {
    std::unique_ptr<WritableFile> file;
    ASSERT_OK(fs_.NewWritableFile(dir_.Join("out"), FileSystem::CreateMode::kReplace, &file));
    ASSERT_OK(file->Append("half"));
  }
  EXPECT_EQ(ReadBytes(dir_.Join("out")), "before");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out"});

  // The name becomes a folder, which a file never replaces.
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(dir_.Join("later"), FileSystem::CreateMode::kReplace, &file));
  std::filesystem::create_directory(PathOf(dir_.Join("later")));
  WriteBytes(dir_.Join("later/inside"), "x");
  EXPECT_FALSE(file->Close().ok());
  EXPECT_EQ(ReadBytes(dir_.Join("later/inside")), "x");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"later", "out"}));

  // A folder under the name is refused before anything is written.
  const Status folder =
      fs_.NewWritableFile(dir_.Join("later"), FileSystem::CreateMode::kReplace, &file);
  EXPECT_EQ(folder.message(), SystemText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(file, nullptr);

  const Status missing =
      fs_.NewWritableFile(dir_.Join("no/such/out"), FileSystem::CreateMode::kReplace, &file);
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.message(), SystemText(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"later", "out"}));
}

// Attributes pass from the replaced file, or from the one CopyPermissions
// is given. (Replacing a read-only file is left untried: Windows refuses,
// Wine does not.)
TEST_F(WindowsFileSystemTest, AttributesPassFromTheReplacedFileOrFromTheGivenOne) {
  const std::string out = dir_.Join("out");
  WriteBytes(out, "hidden");
  ASSERT_NE(::SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(out, FileSystem::CreateMode::kReplace, &file));
  ASSERT_OK(file->Append("still hidden"));
  ASSERT_OK(file->Close());
  EXPECT_EQ(ReadBytes(out), "still hidden");
  EXPECT_NE(AttributesOf(out) & FILE_ATTRIBUTE_HIDDEN, 0u);

  WriteBytes(dir_.Join("source"), "x");
  ASSERT_OK(fs_.CopyFile(dir_.Join("source"), dir_.Join("fresh")));
  EXPECT_EQ(AttributesOf(dir_.Join("fresh")) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            0u);

  ASSERT_NE(::SetFileAttributesW(Wide(dir_.Join("source")).c_str(), FILE_ATTRIBUTE_READONLY), 0);
  ASSERT_OK(fs_.CopyPermissions(dir_.Join("source"), dir_.Join("fresh")));
  EXPECT_EQ(AttributesOf(dir_.Join("fresh")) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

  std::filesystem::create_directory(PathOf(dir_.Join("folder")));
  EXPECT_EQ(fs_.CopyPermissions(out, dir_.Join("folder")).message(), "Not a regular file");
  EXPECT_TRUE(fs_.CopyPermissions(dir_.Join("missing"), out).IsNotFound());
  EXPECT_TRUE(fs_.CopyPermissions(out, dir_.Join("missing")).IsNotFound());
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"folder", "fresh", "out", "source"}));

  for (const std::string& name : {dir_.Join("source"), dir_.Join("fresh")}) {
    ::SetFileAttributesW(Wide(name).c_str(), FILE_ATTRIBUTE_NORMAL);  // so the folder can go
  }
}

// A name with letters beyond ASCII is the same file in every call.
TEST_F(WindowsFileSystemTest, Utf8NamesRoundTripThroughEveryCall) {
  const std::string name = dir_.Join("ção 日本.kxd");
  const std::string copy = dir_.Join("cópia Ω.kxd");
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(name, FileSystem::CreateMode::kMustNotExist, &file));
  ASSERT_OK(file->Append("dados"));
  ASSERT_OK(file->Close());
  EXPECT_TRUE(fs_.FileExists(name));
  std::string contents;
  ASSERT_OK(fs_.ReadFile(name, &contents));
  EXPECT_EQ(contents, "dados");
  ASSERT_OK(fs_.CopyFile(name, copy));
  ASSERT_OK(fs_.CopyPermissions(name, copy));
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"cópia Ω.kxd", "ção 日本.kxd"}));
  EXPECT_TRUE(fs_.RenameFile(copy, name).IsAlreadyExists());
  ASSERT_OK(fs_.RenameFile(name, name + ".bkp"));
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"cópia Ω.kxd", "ção 日本.kxd.bkp"}));
  EXPECT_EQ(ReadBytes(name + ".bkp"), "dados");
  std::string full;
  ASSERT_OK(fs_.FullPath(name, &full));
  EXPECT_TRUE(full.ends_with("\\ção 日本.kxd")) << full;
  ASSERT_OK(fs_.DeleteFile(copy));
  EXPECT_FALSE(fs_.FileExists(copy));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"ção 日本.kxd.bkp"});
}

// Names that are not UTF-8 reach no file call.
TEST_F(WindowsFileSystemTest, NamesThatAreNotUtf8AreRefused) {
  WriteBytes(dir_.Join("file"), "x");
  const std::string bad = dir_.Join("\xe6\x97.kxd");  // a character cut short
  std::string text;
  std::unique_ptr<WritableFile> file;
  const Status statuses[] = {
      fs_.RenameFile(dir_.Join("file"), bad),
      fs_.RenameFile(bad, dir_.Join("other")),
      fs_.CopyFile(dir_.Join("file"), bad),
      fs_.CopyPermissions(dir_.Join("file"), bad),
      fs_.DeleteFile(bad),
      fs_.ReadFile(bad, &text),
      fs_.NewWritableFile(bad, FileSystem::CreateMode::kReplace, &file),
      fs_.FullPath(bad, &text),
  };
  for (const Status& status : statuses) {
    EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
    EXPECT_EQ(status.message(), "The file name is not valid UTF-8");
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"file"});
}

TEST_F(WindowsFileSystemTest, FullPathJoinsRelativeNamesToTheCurrentFolder) {
  const std::u8string current = std::filesystem::current_path().u8string();
  struct Case {
    std::string name;
    std::string full;
  } cases[] = {
      {"C:\\abs\\name.kxd", "C:\\abs\\name.kxd"},
      {"C:/abs/name.kxd", "C:\\abs\\name.kxd"},
      {"rel\\name.kxd", std::string(current.begin(), current.end()) + "\\rel\\name.kxd"},
      {"rel/name.kxd", std::string(current.begin(), current.end()) + "\\rel\\name.kxd"},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_OK(fs_.FullPath(c.name, &path));
    EXPECT_EQ(path, c.full) << c.name;
  }
}

TEST_F(WindowsFileSystemTest, ExecutablePathIsTheRunningTestProgram) {
  std::string path;
  ASSERT_OK(fs_.ExecutablePath(&path));
  EXPECT_TRUE(PathOf(path).is_absolute()) << path;
  EXPECT_TRUE(path.ends_with("\\tambrel_core_tests.exe")) << path;
  EXPECT_TRUE(fs_.FileExists(path));
}

}  // namespace
}  // namespace tambrel
