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
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/StatusAssertions.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using testing::PathOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::wstring Wide(const std::string& name) { return PathOf(name).wstring(); }

DWORD AttributesOf(const std::string& name) { return ::GetFileAttributesW(Wide(name).c_str()); }

FileIdentity IdentityOf(WindowsFileSystem& fs, const std::string& name) {
  FileIdentity identity;
  EXPECT_OK(fs.Identify(name, &identity)) << name;
  return identity;
}

// The names of the folder's staged files.
std::vector<std::string> StagedFiles(const TempFolder& dir) {
  std::vector<std::string> staged;
  for (const std::string& entry : dir.Entries()) {
    if (entry.starts_with(".tambrel-")) staged.push_back(entry);
  }
  return staged;
}

// A file another program holds open, with the access and sharing it asks
// for, until this goes.
class HeldOpen {
 public:
  HeldOpen(const std::string& name, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(Wide(name).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << name << ": error " << ::GetLastError();
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

 private:
  HANDLE handle_;
};

constexpr wchar_t kHoldLockVariable[] = L"TAMBREL_TEST_HOLD_LOCK";

// This test program, started with kHoldLockVariable naming a lock file (by
// the test of a lock held in another process), takes that lock before any
// test runs, writes "locked" to its standard output and waits to be killed;
// it runs no test. Without the variable it does nothing.
[[maybe_unused]] const bool kHoldsALockForItsParent = [] {
  std::wstring name(32768, L'\0');
  const DWORD length =
      ::GetEnvironmentVariableW(kHoldLockVariable, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return false;
  name.resize(length);
  const std::u8string utf8 = std::filesystem::path(name).u8string();
  WindowsFileSystem fs;
  std::unique_ptr<FileLock> lock;
  const Status status = fs.LockFile(std::string(utf8.begin(), utf8.end()), &lock);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    ::ExitProcess(1);
  }
  std::fputs("locked\n", stdout);
  std::fflush(stdout);
  for (;;) ::Sleep(INFINITE);
}();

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
  std::unique_ptr<FileLock> lock;
  const Status statuses[] = {
      fs_.RenameFile(dir_.Join("file"), bad),
      fs_.RenameFile(bad, dir_.Join("other")),
      fs_.CopyFile(dir_.Join("file"), bad),
      fs_.CopyPermissions(dir_.Join("file"), bad),
      fs_.DeleteFile(bad),
      fs_.ReadFile(bad, &text),
      fs_.NewWritableFile(bad, FileSystem::CreateMode::kReplace, &file),
      fs_.FullPath(bad, &text),
      fs_.LockFile(bad, &lock),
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

// One lock of a name at a time, this process included; its file goes with
// it, and one that stands with no holder (a power loss leaves it) is taken.
TEST_F(WindowsFileSystemTest, ALockExcludesEveryOtherUntilItGoesAndTakesItsFileWithIt) {
  const std::string name = dir_.Join("file.kxd.tambrel-lock");
  for (const bool left_behind : {false, true}) {
    SCOPED_TRACE(left_behind ? "a lock file left behind" : "no lock file");
    if (left_behind) WriteBytes(name, "");
    std::unique_ptr<FileLock> first;
    ASSERT_OK(fs_.LockFile(name, &first));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"file.kxd.tambrel-lock"});

    std::unique_ptr<FileLock> second;
    const Status refused = fs_.LockFile(name, &second);
    EXPECT_EQ(refused.code(), Status::Code::kInUse) << refused.message();
    EXPECT_EQ(second, nullptr);

    first.reset();
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
    ASSERT_OK(fs_.LockFile(name, &second));
    EXPECT_NE(second, nullptr);
    second.reset();
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
  }
}

// What cannot be taken is refused, and what stands under the name stays.
TEST_F(WindowsFileSystemTest, ALockThatCannotBeTakenTouchesNothing) {
  const std::string name = dir_.Join("lock");
  struct Case {
    const char* what;
    std::string name;
    std::function<void()> make;
    Status::Code code;
    std::vector<std::string> after;
  } cases[] = {
      {"a missing folder", dir_.Join("missing\\lock"), [] {}, Status::Code::kNotFound, {}},
      {"a folder",
       name,
       [&] { std::filesystem::create_directory(PathOf(name)); },
       Status::Code::kIOError,
       {"lock"}},
      // Refused by the system, not held by anyone: not worth waiting for.
      {"a read-only file",
       name,
       [&] {
         WriteBytes(name, "kept");
         ASSERT_NE(::SetFileAttributesW(Wide(name).c_str(), FILE_ATTRIBUTE_READONLY), 0);
       },
       Status::Code::kAccessDenied,
       {"lock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    std::unique_ptr<FileLock> lock;
    const Status status = fs_.LockFile(c.name, &lock);
    EXPECT_EQ(status.code(), c.code) << status.message();
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(dir_.Entries(), c.after);
    if (std::filesystem::is_regular_file(PathOf(name))) {
      EXPECT_EQ(ReadBytes(name), "kept");
      ::SetFileAttributesW(Wide(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(PathOf(name));
  }
}

// Another process's lock is refused while that process lives; killed, it
// lets the lock go and its lock file with it.
TEST_F(WindowsFileSystemTest, ALockHeldByAnotherProcessGoesWithThatProcess) {
  const std::string name = dir_.Join("file.kxd.tambrel-lock");
  const TempFolder logs;
  std::string program;
  ASSERT_OK(fs_.ExecutablePath(&program));
  ASSERT_NE(::SetEnvironmentVariableW(kHoldLockVariable, Wide(name).c_str()), 0);
  const testing::ProcessHandle holder =
      testing::StartProgram(program, {}, logs.Join("out"), logs.Join("err"));
  ::SetEnvironmentVariableW(kHoldLockVariable, nullptr);
  ASSERT_NE(holder.process, nullptr);
  // Until the holder says it has the lock, or ends without it (bounded only
  // so that a broken holder fails the test rather than hangs it).
  for (int round = 0; round < 6000 && ReadBytes(logs.Join("out")).empty(); ++round) {
    if (::WaitForSingleObject(holder.process, 10) != WAIT_TIMEOUT) break;
  }
  std::unique_ptr<FileLock> lock;
  // Its standard output is in text mode: the line ends in CR LF.
  if (ReadBytes(logs.Join("out")).starts_with("locked")) {
    const Status refused = fs_.LockFile(name, &lock);
    EXPECT_EQ(refused.code(), Status::Code::kInUse) << refused.message();
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"file.kxd.tambrel-lock"});
  } else {
    ADD_FAILURE() << "the holder did not take the lock: " << ReadBytes(logs.Join("err"));
  }

  ::TerminateProcess(static_cast<HANDLE>(holder.process), 9);
  EXPECT_EQ(testing::WaitForProgram(holder), 9);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
  ASSERT_OK(fs_.LockFile(name, &lock));
  EXPECT_NE(lock, nullptr);
}

// Replacing only the expected file: it is replaced, by the very file
// written, and hands on its attributes, as a plain replace does.
TEST_F(WindowsFileSystemTest, ReplaceOnlyReplacesTheExpectedFile) {
  const std::string out = dir_.Join("out");
  WriteBytes(out, "old bytes");
  ASSERT_NE(::SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  FileSystem::WriteOptions options(FileSystem::CreateMode::kReplace);
  options.replace_only = IdentityOf(fs_, out);

  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(out, options, &file));
  ASSERT_OK(file->Append("new bytes"));
  FileIdentity written;
  ASSERT_OK(file->Identify(&written));
  ASSERT_OK(file->Close());
  EXPECT_EQ(ReadBytes(out), "new bytes");
  EXPECT_EQ(IdentityOf(fs_, out), written);
  EXPECT_NE(AttributesOf(out) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out"});
}

// Whatever else stands under the name when the file closes is left as it
// is, byte for byte, however another program holds it; the written bytes
// are nowhere.
TEST_F(WindowsFileSystemTest, ReplaceOnlyLeavesAnyOtherEntryAlone) {
  const std::string out = dir_.Join("out");
  const std::string theirs = dir_.Join("theirs");
  const auto move_theirs_over = [&] {
    WriteBytes(theirs, "their bytes");
    ASSERT_NE(::MoveFileExW(Wide(theirs).c_str(), Wide(out).c_str(), MOVEFILE_REPLACE_EXISTING), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> change;    // after the identity was taken
    bool held;                       // then held open without delete sharing
    std::vector<std::string> after;  // the folder's entries after the close
  } cases[] = {
      {"another file moved over it", move_theirs_over, false, {"out"}},
      {"another file moved over it and held open", move_theirs_over, true, {"out"}},
      {"the file changed in place",
       [&] { WriteBytes(out, "expected, then changed"); },
       false,
       {"out"}},
      {"nothing", [&] { std::filesystem::remove(PathOf(out)); }, false, {}},
      {"a folder",
       [&] {
         std::filesystem::remove(PathOf(out));
         std::filesystem::create_directory(PathOf(out));
         WriteBytes(dir_.Join("out\\inside"), "inside");
       },
       false,
       {"out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(out, "expected");
    FileSystem::WriteOptions options(FileSystem::CreateMode::kReplace);
    options.replace_only = IdentityOf(fs_, out);
    std::unique_ptr<WritableFile> file;
    ASSERT_OK(fs_.NewWritableFile(out, options, &file));
    ASSERT_OK(file->Append("ours"));
    c.change();
    std::optional<HeldOpen> held;
    if (c.held) held.emplace(out, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // What each case leaves, read before the close.
    FileIdentity standing;
    const bool entry = fs_.Identify(out, &standing).ok();
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : {out, dir_.Join("out\\inside")}) {
      if (std::filesystem::is_regular_file(PathOf(name))) {
        before.emplace_back(name, ReadBytes(name));
      }
    }

    const Status status = file->Close();
    EXPECT_TRUE(status.IsChanged()) << status.message();
    EXPECT_EQ(dir_.Entries(), c.after);
    FileIdentity now;
    EXPECT_EQ(fs_.Identify(out, &now).ok(), entry);
    if (entry) {
      EXPECT_EQ(now, standing);
    }
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(name), bytes) << name;

    held.reset();
    std::filesystem::remove_all(PathOf(out));
  }
}

// The expected file that cannot go yet (another program holds it, or it is
// read-only) is left as it is, and the written file waits for another try,
// which puts it under the name once the entry can go.
TEST_F(WindowsFileSystemTest, ReplaceOnlyWaitsForTheExpectedFileToBeFree) {
  const std::string out = dir_.Join("out");
  struct Case {
    const char* what;
    DWORD access;  // of another program's handle; 0: none
    DWORD sharing;
    bool read_only;
    Status::Code code;
  } cases[] = {
      {"held open for writing, delete shared", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, Status::Code::kInUse},
      {"held open for reading, delete not shared", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
       false, Status::Code::kInUse},
      {"read-only", 0, 0, true, Status::Code::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(out, "expected");
    const FileIdentity expected = IdentityOf(fs_, out);
    FileSystem::WriteOptions options(FileSystem::CreateMode::kReplace);
    options.replace_only = expected;
    std::unique_ptr<WritableFile> file;
    ASSERT_OK(fs_.NewWritableFile(out, options, &file));
    ASSERT_OK(file->Append("ours"));
    std::optional<HeldOpen> held;
    if (c.access != 0) held.emplace(out, c.access, c.sharing);
    if (c.read_only) {
      ASSERT_NE(::SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    }

    const Status refused = file->Close();
    EXPECT_EQ(refused.code(), c.code) << refused.message();
    EXPECT_EQ(ReadBytes(out), "expected");
    EXPECT_EQ(IdentityOf(fs_, out), expected);
    EXPECT_EQ(StagedFiles(dir_).size(), 1u);

    held.reset();
    if (c.read_only) ::SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_OK(file->Close());
    EXPECT_EQ(ReadBytes(out), "ours");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out"});
    std::filesystem::remove(PathOf(out));
  }
}

// Windows finds a file whatever case its name is typed in, and through its
// short name; the folder's own spelling of the last part is what comes
// back, the folders as given.
TEST_F(WindowsFileSystemTest, StoredNameIsTheFoldersSpellingOfTheLastPart) {
  const std::string stored_spelling = dir_.Join("Câmera Principal.kxd");
  WriteBytes(stored_spelling, "x");
  std::vector<std::string> typed = {dir_.Join("CÂMERA PRINCIPAL.KXD"),
                                    dir_.Join("câmera principal.kxd"), stored_spelling};
  // The short name too, where the volume makes them.
  wchar_t short_path[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(Wide(stored_spelling).c_str(), short_path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    const std::u8string utf8 = std::filesystem::path(std::wstring(short_path, length)).u8string();
    const std::string short_name(utf8.begin(), utf8.end());
    if (PathOf(short_name).filename() != PathOf(stored_spelling).filename()) {
      typed.push_back(dir_.Join(
          std::string(reinterpret_cast<const char*>(PathOf(short_name).filename().u8string().c_str()))));
    }
  }
  for (const std::string& name : typed) {
    std::string stored;
    ASSERT_OK(fs_.StoredName(name, &stored)) << name;
    EXPECT_EQ(stored, stored_spelling) << name;
  }
  // A pattern would list some other file.
  std::string stored = "unchanged";
  EXPECT_FALSE(fs_.StoredName(dir_.Join("*.kxd"), &stored).ok());
  EXPECT_EQ(stored, "unchanged");
}

TEST_F(WindowsFileSystemTest, ExecutablePathEndsInTheExeWithBackslashes) {
  std::string path;
  ASSERT_OK(fs_.ExecutablePath(&path));
  EXPECT_TRUE(path.ends_with("\\tambrel_core_tests.exe")) << path;
}

}  // namespace
}  // namespace tambrel
