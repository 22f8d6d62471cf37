// Cleans through the Windows file layer itself (under Wine here): a file
// whose path is longer than the classic limit, and a read-only file, as
// version-control workspaces keep them. The rules Wine does not enforce are
// checked over the strict layer in CleanStrictWindowsTest.

#include <windows.h>
#undef CopyFile
#undef DeleteFile

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/CleanJournal.h"
#include "cleaning/CleanRun.h"
#include "dataset/FormatSettings.h"
#include "platform/PathRules.h"
#include "platform/RetryingFileSystem.h"
#include "platform/WindowsFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TreeFiles.h"

namespace tambrel::cleaning {
namespace {

using testing::PathOf;
using testing::ReadBytes;
using testing::TempFolder;

DWORD AttributesOf(const std::string& name) {
  return ::GetFileAttributesW(PathOf(name).wstring().c_str());
}

class CleanWindowsTest : public ::testing::Test {
 protected:
  WindowsFileSystem system_;
  RetryingFileSystem fs_{system_};
  TempFolder dir_;
  const dataset::TextForms forms_{dataset::FormatSettings()};
};

TEST_F(CleanWindowsTest, AFileWhosePathHas300CharactersCleans) {
  // Folders of 50 characters until the file's path passes 300. The test's
  // temporary folder cannot remove such a tree itself: it goes at the end.
  std::string folder = dir_.path();
  std::vector<std::wstring> folders;
  while (folder.size() + 1 + 13 < 300) {
    folder += "\\" + std::string(50, 'p');
    folders.push_back(LongPathForm(PathOf(folder).wstring()));
    ASSERT_TRUE(::CreateDirectoryW(folders.back().c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  struct RemoveTree {
    FileSystem& fs;
    const std::vector<std::wstring>& folders;
    std::string file;
    ~RemoveTree() {
      for (const std::string& name : {file, BackupName(file), JournalName(file)}) {
        if (fs.FileExists(name)) (void)fs.DeleteFile(name);
      }
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::RemoveDirectoryW(it->c_str());
    }
  };
  const std::string file = folder + "\\floresta.kxd";
  const RemoveTree remove_tree{system_, folders, file};
  ASSERT_GE(file.size(), 300u);
  const std::string original = testing::WriteTreeFile(fs_, file, 3);

  const CleanRun run = RunClean(fs_, forms_, testing::kTreeFormat, file);
  EXPECT_EQ(run.outcome.result, CleanResult::kCleaned) << run.outcome.reason;
  std::string backup;
  ASSERT_OK(fs_.ReadFile(BackupName(file), &backup));
  EXPECT_EQ(backup, original);
  std::string cleaned;
  ASSERT_OK(fs_.ReadFile(file, &cleaned));
  EXPECT_NE(cleaned, original);
  EXPECT_FALSE(fs_.FileExists(JournalName(file)));
  // The paths handed to the system are in the long-path form.
  EXPECT_TRUE(LongPathForm(PathOf(file).wstring()).starts_with(L"\\\\?\\"));
}

TEST_F(CleanWindowsTest, AReadOnlyFileCleansAndStaysReadOnly) {
  const std::string file = dir_.Join("floresta.kxd");
  const std::string original = testing::WriteTreeFile(fs_, file, 3);
  ASSERT_NE(::SetFileAttributesW(PathOf(file).wstring().c_str(), FILE_ATTRIBUTE_READONLY), 0);

  const CleanRun run = RunClean(fs_, forms_, testing::kTreeFormat, file);
  EXPECT_EQ(run.outcome.result, CleanResult::kCleaned) << run.outcome.reason;
  EXPECT_EQ(ReadBytes(BackupName(file)), original);
  EXPECT_NE(ReadBytes(file), original);
  EXPECT_NE(AttributesOf(file) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(AttributesOf(BackupName(file)) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"floresta.kxd", "floresta.kxd.bkp"}));
  for (const std::string& name : {file, BackupName(file)}) {
    ::SetFileAttributesW(PathOf(name).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The identity of a file survives a rename in its folder and a change of
// attributes, and changes when the file is written.
TEST_F(CleanWindowsTest, AFilesIdentityFollowsItUntilItIsWritten) {
  const std::string a = dir_.Join("a");
  testing::WriteBytes(a, "first");
  FileIdentity before, renamed, written;
  ASSERT_OK(system_.Identify(a, &before));
  ASSERT_OK(system_.RenameFile(a, dir_.Join("b")));
  ASSERT_NE(::SetFileAttributesW(PathOf(dir_.Join("b")).wstring().c_str(), FILE_ATTRIBUTE_READONLY),
            0);
  ASSERT_OK(system_.Identify(dir_.Join("b"), &renamed));
  EXPECT_EQ(renamed, before);
  ASSERT_OK(system_.MakeWritable(dir_.Join("b")));
  EXPECT_EQ(AttributesOf(dir_.Join("b")) & FILE_ATTRIBUTE_READONLY, 0u);
  ::Sleep(20);
  testing::WriteBytes(dir_.Join("b"), "second, longer");
  ASSERT_OK(system_.Identify(dir_.Join("b"), &written));
  EXPECT_EQ(written.file, before.file);
  EXPECT_NE(written, before);
  EXPECT_TRUE(system_.Identify(a, &written).IsNotFound());
}

}  // namespace
}  // namespace tambrel::cleaning
