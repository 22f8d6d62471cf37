// The overlay a dry run cleans on: every change stays in memory, the files
// below are only read, and what the overlay shows after a series of calls
// is what the disk would show after the same calls.

#include "platform/OverlayFileSystem.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

class OverlayFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.Join("mapa.kxm");
    backup_ = file_ + ".bkp";
    template_ = dir_.Join("template.kxm");
    WriteBytes(file_, "user's bytes");
    WriteBytes(template_, "template bytes");
  }
  std::string Read(const std::string& name) {
    std::string bytes;
    EXPECT_OK(overlay_.ReadFile(name, &bytes));
    return bytes;
  }
  // Nothing on disk changed: the two files as they were, and nothing else.
  void ExpectDiskUntouched() {
    EXPECT_EQ(ReadBytes(file_), "user's bytes");
    EXPECT_EQ(ReadBytes(template_), "template bytes");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      ++entries;
    }
    EXPECT_EQ(entries, 2u);
  }

  TempFolder dir_;
  SystemFileSystem disk_;
  OverlayFileSystem overlay_{disk_};
  std::string file_, backup_, template_;
};

TEST_F(OverlayFileSystemTest, TheStepsOfACleanHappenInMemoryOnly) {
  ASSERT_OK(overlay_.RenameFile(file_, backup_));
  EXPECT_FALSE(overlay_.FileExists(file_));
  EXPECT_TRUE(overlay_.FileExists(backup_));
  EXPECT_EQ(Read(backup_), "user's bytes");

  ASSERT_OK(overlay_.CopyFile(template_, file_));
  EXPECT_OK(overlay_.CopyPermissions(backup_, file_));
  EXPECT_EQ(Read(file_), "template bytes");

  std::unique_ptr<WritableFile> written;
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kReplace, &written));
  ASSERT_OK(written->Append("cleaned "));
  ASSERT_OK(written->Append("bytes"));
  ASSERT_OK(written->Sync());
  // Until it closes, the name shows what it showed.
  EXPECT_EQ(Read(file_), "template bytes");
  ASSERT_OK(written->Close());
  EXPECT_FALSE(written->Close().ok());
  EXPECT_OK(overlay_.SyncFolderOf(file_));

  EXPECT_EQ(Read(file_), "cleaned bytes");
  ASSERT_TRUE(overlay_.ChangedBytes(file_).has_value());
  EXPECT_EQ(*overlay_.ChangedBytes(file_), "cleaned bytes");
  EXPECT_FALSE(overlay_.ChangedBytes(backup_).has_value());  // still the file below
  ExpectDiskUntouched();
}

TEST_F(OverlayFileSystemTest, FailuresFollowTheNamesAsTheyStandInTheOverlay) {
  // A rename never replaces: not a file below, not one made here.
  EXPECT_TRUE(overlay_.RenameFile(file_, template_).IsAlreadyExists());
  ASSERT_OK(overlay_.CopyFile(template_, dir_.Join("copy")));
  EXPECT_TRUE(overlay_.RenameFile(file_, dir_.Join("copy")).IsAlreadyExists());
  EXPECT_TRUE(overlay_.RenameFile(dir_.Join("none"), dir_.Join("x")).IsNotFound());

  // A deleted name is gone for every call, and may be taken again.
  ASSERT_OK(overlay_.DeleteFile(file_));
  EXPECT_FALSE(overlay_.FileExists(file_));
  std::string bytes = "left over";
  EXPECT_TRUE(overlay_.ReadFile(file_, &bytes).IsNotFound());
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(overlay_.DeleteFile(file_).IsNotFound());
  EXPECT_FALSE(overlay_.CopyPermissions(template_, file_).ok());
  EXPECT_TRUE(overlay_.CopyFile(file_, dir_.Join("y")).IsNotFound());

  std::unique_ptr<WritableFile> written;
  EXPECT_TRUE(overlay_.NewWritableFile(template_, FileSystem::CreateMode::kMustNotExist, &written)
                  .IsAlreadyExists());
  EXPECT_EQ(written, nullptr);
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kMustNotExist, &written));
  ASSERT_OK(written->Append("new"));
  // Taken meanwhile: the close refuses and the name keeps what it shows.
  ASSERT_OK(overlay_.CopyFile(template_, file_));
  EXPECT_TRUE(written->Close().IsAlreadyExists());
  EXPECT_EQ(Read(file_), "template bytes");

  // A rename back restores the first state for every reader.
  ASSERT_OK(overlay_.DeleteFile(file_));
  ASSERT_OK(overlay_.RenameFile(dir_.Join("copy"), file_));
  EXPECT_EQ(Read(file_), "template bytes");
  EXPECT_FALSE(overlay_.FileExists(dir_.Join("copy")));
  EXPECT_FALSE(overlay_.FileExists(""));
  ExpectDiskUntouched();
}

TEST_F(OverlayFileSystemTest, ReadsAndPathsComeFromBelow) {
  EXPECT_EQ(Read(file_), "user's bytes");
  std::filesystem::create_directory(dir_.Join("folder"));
  EXPECT_FALSE(overlay_.FileExists(dir_.Join("folder")));
  std::string bytes;
  EXPECT_FALSE(overlay_.ReadFile(dir_.Join("folder"), &bytes).ok());
  EXPECT_FALSE(overlay_.CopyFile(dir_.Join("folder"), dir_.Join("z")).ok());
  EXPECT_FALSE(overlay_.FileExists(dir_.Join("z")));

  std::string ours, theirs;
  ASSERT_OK(overlay_.FullPath("relative.kxd", &ours));
  ASSERT_OK(disk_.FullPath("relative.kxd", &theirs));
  EXPECT_EQ(ours, theirs);
  ASSERT_OK(overlay_.ExecutablePath(&ours));
  ASSERT_OK(disk_.ExecutablePath(&theirs));
  EXPECT_EQ(ours, theirs);
}

// What stands under a name counts whatever it is, as it does for the real
// calls that refuse to replace: a folder as well as a file.
TEST_F(OverlayFileSystemTest, AFolderUnderANameIsTaken) {
  std::filesystem::create_directory(testing::PathOf(backup_));
  EXPECT_TRUE(overlay_.RenameFile(file_, backup_).IsAlreadyExists());
  std::unique_ptr<WritableFile> file;
  EXPECT_TRUE(overlay_
                  .NewWritableFile(backup_, FileSystem::CreateMode::kMustNotExist, &file)
                  .IsAlreadyExists());
  EXPECT_EQ(Read(file_), "user's bytes");
}

// A name past the system's limits fails before the overlay keeps anything,
// with the reason the real call gives.
TEST_F(OverlayFileSystemTest, NamesPastTheSystemsLimitsFailAsBelow) {
  const std::string too_long = dir_.Join(std::string(300, 'n'));
  const Status below = disk_.CheckName(too_long);
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(overlay_.RenameFile(file_, too_long).message(), below.message());
  EXPECT_EQ(overlay_.CopyFile(template_, too_long).message(), below.message());
  std::unique_ptr<WritableFile> file;
  EXPECT_EQ(overlay_.NewWritableFile(too_long, FileSystem::CreateMode::kReplace, &file).message(),
            below.message());
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(Read(file_), "user's bytes");
  EXPECT_FALSE(overlay_.FileExists(too_long));
  ExpectDiskUntouched();
}

// Bytes given up are taken without a copy, and read back the same.
TEST_F(OverlayFileSystemTest, AppendTakingKeepsTheBytesGiven) {
  std::unique_ptr<WritableFile> file;
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kReplace, &file));
  std::string bytes(1 << 20, 'x');
  const char* const storage = bytes.data();
  ASSERT_OK(file->AppendTaking(std::move(bytes)));
  ASSERT_OK(file->Close());
  const auto held = overlay_.ChangedBytes(file_);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->data(), storage) << "the bytes were copied";
  EXPECT_EQ(*held, std::string(1 << 20, 'x'));
  ExpectDiskUntouched();
}

// Bytes the overlay holds are handed out, not copied: a held file, under its
// name and after a rename, and a copy of it, all share one buffer, and the
// held file keeps the identity it has below.
TEST_F(OverlayFileSystemTest, HeldBytesAreSharedWhereverTheNameGoes) {
  ASSERT_OK(overlay_.HoldFile(file_));
  SharedBytes first, again, renamed, copied;
  ASSERT_OK(overlay_.ReadSharedFile(file_, &first));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->view(), "user's bytes");
  ASSERT_OK(overlay_.ReadSharedFile(file_, &again));
  EXPECT_EQ(first.get(), again.get());

  FileIdentity below, held;
  ASSERT_OK(disk_.Identify(file_, &below));
  ASSERT_OK(overlay_.Identify(file_, &held));
  EXPECT_EQ(held, below);

  // Held once, the file is not read again: a change below is not seen.
  WriteBytes(file_, "changed since");
  EXPECT_EQ(Read(file_), "user's bytes");

  ASSERT_OK(overlay_.RenameFile(file_, backup_));
  ASSERT_OK(overlay_.ReadSharedFile(backup_, &renamed));
  EXPECT_EQ(renamed.get(), first.get());
  ASSERT_OK(overlay_.CopyFile(backup_, file_));
  ASSERT_OK(overlay_.ReadSharedFile(file_, &copied));
  EXPECT_EQ(copied.get(), first.get());
  EXPECT_FALSE(overlay_.ChangedBytes(backup_).has_value());  // still the file below
  ASSERT_TRUE(overlay_.ChangedBytes(file_).has_value());
  EXPECT_EQ(*overlay_.ChangedBytes(file_), "user's bytes");

  // A file not held is read from below each time, as ReadFile reads it.
  SharedBytes unheld;
  ASSERT_OK(overlay_.ReadSharedFile(template_, &unheld));
  EXPECT_EQ(unheld->view(), "template bytes");
  SharedBytes missing = unheld;
  EXPECT_TRUE(overlay_.ReadSharedFile(dir_.Join("nothing"), &missing).IsNotFound());
  EXPECT_EQ(missing, nullptr);
  EXPECT_TRUE(overlay_.HoldFile(dir_.Join("nothing")).IsNotFound());
}

// A file whose bytes are dropped while it is written counts every byte,
// before the drop and after, and once closed stands as a released file: its
// size and identity shown, its bytes not readable. Another name being
// written, and a later file of the same name, keep theirs.
TEST_F(OverlayFileSystemTest, BytesDroppedWhileWrittenAreCountedNotHeld) {
  std::unique_ptr<WritableFile> dropped, other;
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kReplace, &dropped));
  ASSERT_OK(overlay_.NewWritableFile(backup_, FileSystem::CreateMode::kReplace, &other));
  ASSERT_OK(dropped->AppendTaking(std::string(1000, 'a')));
  ASSERT_OK(dropped->Append("bc"));
  ASSERT_OK(other->Append("kept"));
  overlay_.DropBytesWrittenTo(file_);
  ASSERT_OK(dropped->Append(std::string(500, 'd')));
  ASSERT_OK(dropped->AppendTaking(std::string(20, 'e')));
  FileIdentity while_open;
  ASSERT_OK(dropped->Identify(&while_open));
  EXPECT_EQ(while_open.size, 1522u);
  ASSERT_OK(dropped->Close());
  ASSERT_OK(other->Close());

  FileIdentity closed;
  ASSERT_OK(overlay_.Identify(file_, &closed));
  EXPECT_EQ(closed, while_open);
  EXPECT_TRUE(overlay_.FileExists(file_));
  EXPECT_FALSE(overlay_.ChangedBytes(file_).has_value());
  std::string bytes;
  EXPECT_FALSE(overlay_.ReadFile(file_, &bytes).ok());
  EXPECT_EQ(Read(backup_), "kept");

  std::unique_ptr<WritableFile> later;
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kReplace, &later));
  ASSERT_OK(later->Append("again"));
  ASSERT_OK(later->Close());
  EXPECT_EQ(Read(file_), "again");
  ExpectDiskUntouched();
}

// Asked before the file opens (one written in pieces opens with its first),
// the drop takes the next file opened under the name, and only that one.
TEST_F(OverlayFileSystemTest, BytesDroppedBeforeTheFileOpensTakeTheNextFileOnly) {
  overlay_.DropBytesWrittenTo(file_);
  std::unique_ptr<WritableFile> other, next, after;
  ASSERT_OK(overlay_.NewWritableFile(backup_, FileSystem::CreateMode::kReplace, &other));
  ASSERT_OK(other->Append("kept"));
  ASSERT_OK(other->Close());
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kReplace, &next));
  ASSERT_OK(next->AppendTaking(std::string(300, 'n')));
  ASSERT_OK(next->Close());
  FileIdentity dropped;
  ASSERT_OK(overlay_.Identify(file_, &dropped));
  EXPECT_EQ(dropped.size, 300u);
  EXPECT_FALSE(overlay_.ChangedBytes(file_).has_value());
  EXPECT_EQ(Read(backup_), "kept");
  ASSERT_OK(overlay_.NewWritableFile(file_, FileSystem::CreateMode::kReplace, &after));
  ASSERT_OK(after->Append("held"));
  ASSERT_OK(after->Close());
  EXPECT_EQ(Read(file_), "held");

  // Let go of the name before any file opened under it: the drop ends.
  overlay_.DropBytesWrittenTo(template_);
  overlay_.ReleaseBytes(template_);
  std::unique_ptr<WritableFile> kept;
  ASSERT_OK(overlay_.NewWritableFile(template_, FileSystem::CreateMode::kReplace, &kept));
  ASSERT_OK(kept->Append("kept"));
  ASSERT_OK(kept->Close());
  EXPECT_EQ(Read(template_), "kept");
}

}  // namespace
}  // namespace tambrel
