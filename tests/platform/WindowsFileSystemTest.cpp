// What only the Windows file layer has: UTF-8 names turned into UTF-16 (and
// refused when they are not UTF-8), file attributes, drive letters and
// backslashes. The cases every FileSystem shares are in
// FileSystemContractTest.

#include "platform/WindowsFileSystem.h"

// The test sets up and reads attributes with the same file functions the
// layer under test is built on.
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

std::wstring Wide(const std::string& name) { return PathOf(name).wstring(); }

DWORD AttributesOf(const std::string& name) { return ::GetFileAttributesW(Wide(name).c_str()); }

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  WindowsFileSystem fs_;
  TempFolder dir_;
};

TEST_F(WindowsFileSystemTest, FileExistsTakesUtf8Names) {
  WriteBytes(dir_.Join("ção 日本.kxd"), "x");
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {dir_.Join("ção 日本.kxd"), true},
      {dir_.Join("\xff\xfe.kxd"), false},  // not UTF-8: no name at all
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.FileExists(c.name), c.exists) << c.name;
}

TEST_F(WindowsFileSystemTest, ReadFileOfANameThatIsNotUtf8LeavesNoContents) {
  std::string contents = "stale";
  const Status status = fs_.ReadFile("\xc3(.kxd", &contents);
  EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(status.message(), "The file name is not valid UTF-8");
  EXPECT_EQ(contents, "");
}

// Attributes pass from the replaced file, or from the one CopyPermissions
// is given. (Windows refuses to replace a read-only file and Wine does not,
// so that is not tried here: a clean never asks it, which the strict layer
// of CleanStrictWindowsTest checks.)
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

// Slashes and backslashes both separate; the full path has backslashes.
TEST_F(WindowsFileSystemTest, FullPathTurnsSlashesIntoBackslashes) {
  const std::u8string current = std::filesystem::current_path().u8string();
  struct Case {
    std::string name;
    std::string full;
  } cases[] = {
      {"C:/abs/name.kxd", "C:\\abs\\name.kxd"},
      {"rel\\name.kxd", std::string(current.begin(), current.end()) + "\\rel\\name.kxd"},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_OK(fs_.FullPath(c.name, &path));
    EXPECT_EQ(path, c.full) << c.name;
  }
}

TEST_F(WindowsFileSystemTest, ExecutablePathEndsInTheExeWithBackslashes) {
  std::string path;
  ASSERT_OK(fs_.ExecutablePath(&path));
  EXPECT_TRUE(path.ends_with("\\tambrel_core_tests.exe")) << path;
}

}  // namespace
}  // namespace tambrel
