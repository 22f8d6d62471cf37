// What only the POSIX file layer has: symbolic links, FIFOs, permission
// bits and owners, the rename by linking. The cases every FileSystem
// shares are in FileSystemContractTest.

#include "platform/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PosixMappedBytes.h"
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

// Links are followed: what counts is the entry at their end.
TEST_F(PosixFileSystemTest, FileExistsFollowsLinks) {
  WriteBytes(dir_.Join("file"), "x");
  std::filesystem::create_directory(dir_.Join("folder"));
  std::filesystem::create_symlink(dir_.Join("file"), dir_.Join("good-link"));
  std::filesystem::create_symlink(dir_.Join("gone"), dir_.Join("dangling-link"));
  std::filesystem::create_directory_symlink(dir_.Join("folder"), dir_.Join("folder-link"));

  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {dir_.Join("good-link"), true},
      {dir_.Join("folder-link"), false},
      {dir_.Join("dangling-link"), false},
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

// A dangling link still occupies the name.
TEST_F(PosixFileSystemTest, RenameNeverReplacesALinkToNowhere) {
  WriteBytes(dir_.Join("a"), "alpha");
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

// A kill between the link and the removal leaves both names on the file; the
// retry finishes the rename instead of failing on its own link for ever.
TEST_F(PosixFileSystemTest, RenameByLinkingFinishesWhatAKilledAttemptLinked) {
  const std::string from = dir_.Join("from");
  const std::string to = dir_.Join("to");
  WriteBytes(from, "alpha");
  ASSERT_EQ(::link(from.c_str(), to.c_str()), 0);
  ASSERT_OK(RenameByLinking(from, to));
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_EQ(ReadBytes(to), "alpha");
  struct stat info;
  ASSERT_EQ(::lstat(to.c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);

  // Only the very same file counts: not one with the same bytes, nor a
  // link that leads to it.
  const std::string source = dir_.Join("source");
  struct Case {
    const char* what;
    std::string other;
    std::function<void()> make;
  } cases[] = {
      {"a copy", dir_.Join("copy"), [&] { WriteBytes(dir_.Join("copy"), "beta"); }},
      {"a link to it", dir_.Join("link"),
       [&] { std::filesystem::create_symlink(source, dir_.Join("link")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(source, "beta");
    c.make();
    EXPECT_TRUE(RenameByLinking(source, c.other).IsAlreadyExists());
    EXPECT_EQ(ReadBytes(source), "beta");
    EXPECT_EQ(ReadBytes(c.other), "beta");
    ASSERT_EQ(::lstat(source.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
    std::filesystem::remove(c.other);
  }
}

// A FIFO would block the read for ever: it is refused at once, before
// anything is read or written.
TEST_F(PosixFileSystemTest, ReadAndCopyRefuseAFifo) {
  const std::string fifo = dir_.Join("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string contents = "stale";
  const Status read = fs_.ReadFile(fifo, &contents);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.message(), "Not a regular file");
  EXPECT_EQ(contents, "");

  WriteBytes(dir_.Join("dest"), "keep");
  const Status copy = fs_.CopyFile(fifo, dir_.Join("dest"));
  EXPECT_FALSE(copy.ok());
  EXPECT_EQ(copy.message(), "Not a regular file");
  EXPECT_EQ(ReadBytes(dir_.Join("dest")), "keep");
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Someone who can write in the folder swaps the name for a link while the
// file is being written: the link is replaced, its target never written.
TEST_F(PosixFileSystemTest, WritesReplaceALinkSwappedInAndNeverWriteThroughIt) {
  const std::string victim = dir_.Join("victim");
  const std::string out = dir_.Join("out");
  WriteBytes(victim, "victim's bytes");
  WriteBytes(dir_.Join("template"), "template bytes");

  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(out, FileSystem::CreateMode::kReplace, &file));
  std::filesystem::create_symlink(victim, out);  // after the open, before the close
  ASSERT_OK(file->Append("new bytes"));
  ASSERT_OK(file->Close());
  EXPECT_EQ(ReadBytes(victim), "victim's bytes");
  EXPECT_FALSE(std::filesystem::is_symlink(out));
  EXPECT_EQ(ReadBytes(out), "new bytes");

  std::filesystem::remove(out);
  std::filesystem::create_symlink(victim, out);
  ASSERT_OK(fs_.CopyFile(dir_.Join("template"), out));
  EXPECT_EQ(ReadBytes(victim), "victim's bytes");
  EXPECT_FALSE(std::filesystem::is_symlink(out));
  EXPECT_EQ(ReadBytes(out), "template bytes");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"out", "template", "victim"}));
}

TEST_F(PosixFileSystemTest, MustNotExistRefusesEveryLinkEvenToNowhere) {
  const std::string dangling = dir_.Join("dangling");
  const std::string target = dir_.Join("made-elsewhere");
  std::filesystem::create_symlink(target, dangling);
  std::unique_ptr<WritableFile> file;
  EXPECT_TRUE(
      fs_.NewWritableFile(dangling, FileSystem::CreateMode::kMustNotExist, &file).IsAlreadyExists());

  // A link that appears while the file is written is refused at the close.
  const std::string out = dir_.Join("out");
  ASSERT_OK(fs_.NewWritableFile(out, FileSystem::CreateMode::kMustNotExist, &file));
  ASSERT_OK(file->Append("new"));
  std::filesystem::create_symlink(target, out);
  EXPECT_TRUE(file->Close().IsAlreadyExists());
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(out));
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"dangling", "out"}));
}

// A replaced file hands on its permission bits; a new one gets the usual
// ones; a copy of permissions takes every bit and never follows a link.
TEST_F(PosixFileSystemTest, PermissionsPassFromTheReplacedFileOrFromTheGivenOne) {
  const mode_t mask = ::umask(022);
  const std::string out = dir_.Join("out");
  WriteBytes(out, "private");
  ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(out, FileSystem::CreateMode::kReplace, &file));
  // Readable by its owner only while written, whatever it becomes.
  EXPECT_EQ(ModeOf(dir_.path() + "/" + dir_.Entries().front()), 0600u);
  ASSERT_OK(file->Append("still private"));
  ASSERT_OK(file->Close());
  EXPECT_EQ(ModeOf(out), 0600u);

  WriteBytes(dir_.Join("source"), "x");
  ASSERT_OK(fs_.CopyFile(dir_.Join("source"), dir_.Join("fresh")));
  EXPECT_EQ(ModeOf(dir_.Join("fresh")), 0644u);

  ASSERT_EQ(::chmod(dir_.Join("source").c_str(), 0640), 0);
  ASSERT_OK(fs_.CopyPermissions(dir_.Join("source"), dir_.Join("fresh")));
  EXPECT_EQ(ModeOf(dir_.Join("fresh")), 0640u);

  std::filesystem::create_symlink(dir_.Join("fresh"), dir_.Join("link"));
  EXPECT_FALSE(fs_.CopyPermissions(out, dir_.Join("link")).ok());
  EXPECT_EQ(ModeOf(dir_.Join("fresh")), 0640u);
  EXPECT_TRUE(fs_.CopyPermissions(dir_.Join("missing"), out).IsNotFound());
  ::umask(mask);
}

FileIdentity IdentityOf(PosixFileSystem& fs, const std::string& name) {
  FileIdentity identity;
  EXPECT_OK(fs.Identify(name, &identity)) << name;
  return identity;
}

// Replacing only the expected file: it is replaced, and hands on its
// permissions, as a plain replace does.
TEST_F(PosixFileSystemTest, ReplaceOnlyReplacesTheExpectedFile) {
  const std::string out = dir_.Join("out");
  WriteBytes(out, "old bytes");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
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
  EXPECT_EQ(ModeOf(out), 0640u);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out"});
}

// Whatever else stands under the name when the file closes is left as it
// is, byte for byte, and the written bytes are nowhere.
TEST_F(PosixFileSystemTest, ReplaceOnlyLeavesAnyOtherEntryAlone) {
  const std::string out = dir_.Join("out");
  const std::string elsewhere = dir_.Join("elsewhere");
  struct Case {
    const char* what;
    std::function<void()> change;    // after the identity was taken
    std::vector<std::string> after;  // the folder's entries after the close
  } cases[] = {
      {"another file renamed over it",
       [&] {
         WriteBytes(dir_.Join("theirs"), "their bytes");
         std::filesystem::rename(dir_.Join("theirs"), out);
       },
       {"out"}},
      {"the file changed in place", [&] { WriteBytes(out, "expected, then changed"); }, {"out"}},
      {"nothing", [&] { std::filesystem::remove(out); }, {}},
      {"a link to the expected file",
       [&] {
         std::filesystem::rename(out, elsewhere);
         std::filesystem::create_symlink(elsewhere, out);
       },
       {"elsewhere", "out"}},
      {"a folder",
       [&] {
         std::filesystem::remove(out);
         std::filesystem::create_directory(out);
         WriteBytes(dir_.Join("out/inside"), "inside");
       },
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
    // What each case leaves, read before the close.
    c.change();
    std::vector<std::pair<std::string, std::string>> before;
    FileIdentity standing;
    const bool entry = fs_.Identify(out, &standing).ok();
    for (const std::string& name : {out, elsewhere, dir_.Join("out/inside")}) {
      if (std::filesystem::is_regular_file(name)) before.emplace_back(name, ReadBytes(name));
    }

    EXPECT_TRUE(file->Close().IsChanged());
    EXPECT_EQ(dir_.Entries(), c.after);
    FileIdentity now;
    EXPECT_EQ(fs_.Identify(out, &now).ok(), entry);
    if (entry) {
      EXPECT_EQ(now, standing);
    }
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(name), bytes) << name;

    std::filesystem::remove_all(out);
    std::filesystem::remove(elsewhere);
  }
}

// Another program keeps exchanging the name with a file of its own while
// this one closes, so the entry may change between the check and the
// replace. Whatever the order, the other file is never lost; a replace
// reported done replaced the expected file, and a refused one left it.
TEST_F(PosixFileSystemTest, ReplaceOnlyNeverReplacesAFileSwappedInDuringTheClose) {
  const std::string out = dir_.Join("out");
  const std::string spare = dir_.Join("spare");
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(out, "expected");
    WriteBytes(spare, "their bytes");
    FileSystem::WriteOptions options(FileSystem::CreateMode::kReplace);
    options.replace_only = IdentityOf(fs_, out);
    std::unique_ptr<WritableFile> file;
    ASSERT_OK(fs_.NewWritableFile(out, options, &file));
    ASSERT_OK(file->Append("ours"));

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::atomic<int> refused = 0;
    std::thread other([&] {
      while (!stop) {
        if (::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0) {
          ++swaps;
        } else {
          refused = errno;
          return;
        }
      }
    });
    // Twice: the expected file stands under the name again, so the check
    // passes, and the next exchange may land before the replace.
    while (swaps < 2 && refused == 0) std::this_thread::yield();
    const Status closed = file->Close();
    stop = true;
    other.join();
    if (refused != 0) GTEST_SKIP() << "no RENAME_EXCHANGE here: " << std::strerror(refused);

    std::vector<std::string> held;
    for (const std::string& name : dir_.Entries()) held.push_back(ReadBytes(dir_.Join(name)));
    std::sort(held.begin(), held.end());
    ASSERT_TRUE(closed.ok() || closed.IsChanged()) << closed.message();
    const auto holds = [&](const char* bytes) {
      return std::count(held.begin(), held.end(), bytes);
    };
    EXPECT_EQ(holds("their bytes"), 1);
    if (closed.ok()) {
      EXPECT_EQ(held, (std::vector<std::string>{"ours", "their bytes"}));
    } else {
      EXPECT_EQ(holds("expected"), 1);
    }
    for (const std::string& name : dir_.Entries()) std::filesystem::remove(dir_.Join(name));
  }
}

TEST_F(PosixFileSystemTest, OwnerAndGroupPassOnWhereTheProcessMaySetThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::string out = dir_.Join("out");
  WriteBytes(out, "theirs");
  ASSERT_EQ(::chown(out.c_str(), 4321, 8765), 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(fs_.NewWritableFile(out, FileSystem::CreateMode::kReplace, &file));
  ASSERT_OK(file->Append("still theirs"));
  ASSERT_OK(file->Close());
  struct stat info;
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);

  WriteBytes(dir_.Join("mine"), "x");
  ASSERT_OK(fs_.CopyPermissions(out, dir_.Join("mine")));
  ASSERT_EQ(::stat(dir_.Join("mine").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
}

TEST_F(PosixFileSystemTest, ExecutablePathIsWhatTheProcessRuns) {
  std::string path;
  ASSERT_OK(fs_.ExecutablePath(&path));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

// A large file read for sharing is mapped, not copied. The read is taken
// under a lease, so another program that opens the file for writing (or
// cuts it) waits until the mapping has been made a private copy: the bytes
// held stay those that were read, with no bus error on a cut file, and the
// other program's change lands in the file.
class MappedReadTest : public PosixFileSystemTest {
 protected:
  void SetUp() override {
    file_ = dir_.Join("grande.kxd");
    original_.resize(3 << 20);
    for (size_t i = 0; i < original_.size(); ++i) {
      original_[i] = static_cast<char>((i * 7919) >> 5);
    }
    WriteBytes(file_, original_);
  }

  // Whether the process maps the file (the system's own list).
  bool Mapped() const {
    return ReadBytes("/proc/self/maps").find(std::filesystem::canonical(file_).string()) !=
           std::string::npos;
  }

  // Runs `change` on the file in a child process, which waits as another
  // program would for the lease to be let go; its exit status.
  int InAnotherProcess(int (*change)(const char* path)) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(change(file_.c_str()));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

  std::string file_, original_;
};

TEST_F(MappedReadTest, AnotherProgramThatRewritesTheFileWaitsAndTheBytesStay) {
  SharedBytes bytes;
  ASSERT_OK(fs_.ReadSharedFile(file_, &bytes));
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(bytes->view() == original_);
  EXPECT_TRUE(Mapped());
  EXPECT_EQ(MappedUnderLeaseNow(), 1u);
  EXPECT_EQ(MappedAndMadePrivateNow(), 0u);

  const int rewritten = InAnotherProcess([](const char* path) {
    const int fd = ::open(path, O_WRONLY | O_TRUNC);
    if (fd < 0) return 1;
    const char text[] = "outro programa";
    const bool wrote = ::write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
    return ::close(fd) == 0 && wrote ? 0 : 2;
  });
  EXPECT_EQ(rewritten, 0);
  EXPECT_EQ(ReadBytes(file_), "outro programa");
  EXPECT_EQ(MappedAndMadePrivateNow(), 1u);
  EXPECT_TRUE(bytes->view() == original_) << "the bytes read changed with the file";

  bytes.reset();
  EXPECT_EQ(MappedUnderLeaseNow(), 0u);
  EXPECT_FALSE(Mapped());
}

TEST_F(MappedReadTest, AFileCutByAnotherProgramKeepsEveryByteRead) {
  SharedBytes bytes;
  ASSERT_OK(fs_.ReadSharedFile(file_, &bytes));
  ASSERT_EQ(MappedUnderLeaseNow(), 1u);
  EXPECT_EQ(InAnotherProcess([](const char* path) { return ::truncate(path, 10) == 0 ? 0 : 1; }),
            0);
  EXPECT_EQ(ReadBytes(file_).size(), 10u);
  // Every page read after the cut: a mapping of the file itself would fault.
  EXPECT_TRUE(bytes->view() == original_);
}

// Where the lease is refused (the file is open for writing elsewhere) or
// not worth it (a small file), the file is read as ReadFile reads it: a
// copy, which no later write touches.
TEST_F(MappedReadTest, AFileOpenForWritingOrSmallIsReadNotMapped) {
  const int writer = ::open(file_.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  SharedBytes bytes;
  ASSERT_OK(fs_.ReadSharedFile(file_, &bytes));
  EXPECT_EQ(MappedUnderLeaseNow(), 0u);
  EXPECT_FALSE(Mapped());
  ASSERT_EQ(::pwrite(writer, "XYZ", 3, 0), 3);
  ASSERT_EQ(::close(writer), 0);
  EXPECT_TRUE(bytes->view() == original_);

  const std::string small = dir_.Join("pequeno.kxd");
  WriteBytes(small, std::string(1000, 's'));
  SharedBytes small_bytes;
  ASSERT_OK(fs_.ReadSharedFile(small, &small_bytes));
  EXPECT_EQ(small_bytes->view(), std::string(1000, 's'));
  EXPECT_EQ(MappedUnderLeaseNow(), 0u);

  SharedBytes missing = small_bytes;
  EXPECT_TRUE(fs_.ReadSharedFile(dir_.Join("nada.kxd"), &missing).IsNotFound());
  EXPECT_EQ(missing, nullptr);
}

// A mapping whose lease was lost (the process could not answer in time)
// meets the file cut under it: the pages cut away read as zeros instead of
// killing the process, and the bytes say they are no longer as read. A
// mapping the lease kept says they are.
TEST_F(MappedReadTest, PagesCutUnderAMappingWithoutItsLeaseReadAsZerosAndSaySo) {
  SharedBytes leased;
  ASSERT_OK(fs_.ReadSharedFile(file_, &leased));
  EXPECT_TRUE(leased->StillAsRead());
  leased.reset();

  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const SharedBytes bytes = MapWithoutLeaseForTesting(fd, original_.size());
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(bytes->view() == original_);
  EXPECT_TRUE(bytes->StillAsRead());
  ASSERT_EQ(::truncate(file_.c_str(), 4096), 0);
  const std::string_view seen = bytes->view();
  EXPECT_EQ(seen.substr(0, 4096), std::string_view(original_).substr(0, 4096));
  EXPECT_EQ(seen.substr(4096).find_first_not_of('\0'), std::string_view::npos);
  EXPECT_FALSE(bytes->StillAsRead());
}

}  // namespace
}  // namespace tambrel
