// Another program (a sync client) moves or replaces the backup while a clean
// runs. The clean never writes under the backup name, and never claims a
// success it cannot prove: it says the original data is no longer in the
// backup, and leaves the moved file wherever the other program put it.

#include <filesystem>
#include <functional>
#include <optional>

#include "cleaning/CleanFixture.h"
#include "cleaning/CleanJournal.h"
#include "platform/FileSystemWrapper.h"
#include "support/StaleBytes.h"

namespace tambrel::cleaning {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using testing::XmlPacket;

constexpr int kFormat = 8;

using CleanBackupMovedTest = CleanFixture;

TEST_F(CleanBackupMovedTest, TheCleanSaysWhereTheDataWentAndNeverWritesTheBackup) {
  const std::string file = File("objeto.kxd");
  const std::string backup = BackupName(file);
  const std::string moved = File("sync-conflict.kxd");
  struct Case {
    const char* what;
    const char* call;  // the backup is moved just before this call
    int occurrence;
    bool other_file_in_its_place;
    // Once the records were read, the cleaned file holds them all.
    bool cleaned_in_place;
  };
  const Case cases[] = {
      // The records come from the file's bytes, read once before it moved
      // and taken while the backup is still that entry; the fresh file is
      // read just after.
      {"moved away once its records were read", "ReadFile", 3, false, true},
      {"replaced by another file once its records were read", "ReadFile", 3, true, true},
      {"moved away before its records were read", "NewWritableFile", 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) std::filesystem::remove(File(name));
    PutTemplate(kFormat, XmlPacket(kNameAndLevelFields));
    WriteBytes(file, kTwoRecordsFile);
    messages_.shown.clear();
    At(c.call, [&] {
      std::filesystem::rename(testing::PathOf(backup), testing::PathOf(moved));
      if (c.other_file_in_its_place) WriteBytes(backup, "the sync client's copy");
    }, c.occurrence);

    RunClean(kFormat, file);
    fs_.OnEveryCall(nullptr);

    EXPECT_EQ(outcome_.result, CleanResult::kFailed);
    EXPECT_FALSE(outcome_.restored);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown.front().text,
              BackupMovedMessage(file, backup, c.other_file_in_its_place, c.cleaned_in_place));
    // The user's bytes are whole where the other program put them, and
    // nothing was written under the backup name.
    EXPECT_EQ(ReadBytes(moved), kTwoRecordsFile);
    if (c.other_file_in_its_place) {
      EXPECT_EQ(ReadBytes(backup), "the sync client's copy");
    } else {
      EXPECT_FALSE(std::filesystem::exists(testing::PathOf(backup)));
    }
    if (c.cleaned_in_place) {
      EXPECT_EQ(outcome_.data_name, file);
      EXPECT_NE(ReadBytes(file).find("Bia"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(testing::PathOf(JournalName(file))));
    } else {
      // The template's copy, the clean's own, went; no name is said to
      // hold the data.
      EXPECT_EQ(outcome_.data_name, "");
      EXPECT_FALSE(std::filesystem::exists(testing::PathOf(file)));
      // The journal stays for the next attempt, which finds nothing of
      // the clean under either name and lets it go.
      messages_.shown.clear();
      RunClean(kFormat, file);
      EXPECT_EQ(messages_.shown.front().text, NotFoundMessage(file));
      EXPECT_EQ(outcome_.recovery.result, Recovery::Result::kDropped);
    }
    for (const std::string& name : ProjectEntries()) {
      EXPECT_FALSE(name.starts_with(".tambrel-")) << name;
      EXPECT_FALSE(name.ends_with(".tambrel-lock")) << name;
    }
  }
}

// Bytes that say they are no longer as read (a mapping of the file whose
// lease the system took back while the clean could not answer) do not make
// a cleaned file: the clean fails before the cleaned file is kept, and the
// file is put back.
TEST_F(CleanBackupMovedTest, RecordsFromBytesNoLongerAsReadAreNotKept) {
  const std::string file = File("objeto.kxd");
  class LosingLease final : public FileSystemWrapper {
   public:
    LosingLease(FileSystem& target, std::string file)
        : FileSystemWrapper(target), file_(std::move(file)) {}
    Status ReadSharedFile(const std::string& name, SharedBytes* contents) override {
      if (name != file_) return FileSystemWrapper::ReadSharedFile(name, contents);
      std::string bytes;
      Status status = ReadFile(name, &bytes);
      if (!status.ok()) return status;
      auto held = std::make_shared<const testing::StaleBytes>(std::move(bytes));
      given = held;
      *contents = held;
      return status;
    }
    std::shared_ptr<const testing::StaleBytes> given;

   private:
    std::string file_;
  } fs(fs_, file);
  PutTemplate(kFormat, XmlPacket(kNameAndLevelFields));
  WriteBytes(file, kTwoRecordsFile);
  // The lease is lost once the file is read: at the first flush of the
  // folder, the journal's.
  At("SyncFolderOf", [&] {
    if (fs.given) fs.given->SetStillAsRead(false);
  });
  dataset::TClientDataSet reading(fs, forms_, "CDSLeitura");
  dataset::TClientDataSet writing(fs, forms_, "CDSGravacao");
  CleanContext context{fs, messages_, dialog_, reading, writing};
  outcome_ = Clean(context, GivenInputs(kFormat, file));
  fs_.OnEveryCall(nullptr);
  ASSERT_NE(fs.given, nullptr);
  EXPECT_EQ(outcome_.result, CleanResult::kFailed);
  EXPECT_TRUE(outcome_.restored);
  EXPECT_NE(outcome_.reason.find(dataset::TClientDataSet::kChangedWhileRead), std::string::npos)
      << outcome_.reason;
  EXPECT_EQ(ReadBytes(file), kTwoRecordsFile);
  EXPECT_FALSE(std::filesystem::exists(testing::PathOf(BackupName(file))));
  EXPECT_FALSE(std::filesystem::exists(testing::PathOf(JournalName(file))));
}

}  // namespace
}  // namespace tambrel::cleaning
