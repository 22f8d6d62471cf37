#include "cleaning/CleanJournal.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileSystemWrapper.h"
#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {
namespace {

// Leaves cleaned at its default, so a journal without that identity is covered first; a test that
// needs one sets it afterwards.
CleanJournal SampleJournal() {
  CleanJournal journal;
  // Names may hold blanks, line breaks and the escape character itself.
  journal.file = "fase 1%\nmapa.kxm";
  journal.backup = journal.file + ".bkp";
  journal.original_size = 199000123;
  // The top bit is set, so the value does not fit a signed 64-bit number. The template's hash
  // below starts with a zero digit in hex, which must not be lost either.
  journal.original_hash = 0xfedcba9876543210ull;
  journal.template_size = 512;
  journal.template_hash = 0x0123456789abcdefull;
  journal.template_stage = NewStagedName();
  journal.cleaned_stage = NewStagedName();
  return journal;
}

// A folder that keeps every name made in it: nothing can be deleted.
class KeepingEveryName final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  Status DeleteFile(const std::string&) override {
    return Status::AccessDenied("Operation not permitted");
  }
};

void ExpectSame(const CleanJournal& a, const CleanJournal& b) {
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(a.backup, b.backup);
  EXPECT_EQ(a.original_size, b.original_size);
  EXPECT_EQ(a.original_hash, b.original_hash);
  EXPECT_EQ(a.template_size, b.template_size);
  EXPECT_EQ(a.template_hash, b.template_hash);
  EXPECT_EQ(a.template_stage, b.template_stage);
  EXPECT_EQ(a.cleaned_stage, b.cleaned_stage);
  EXPECT_EQ(a.cleaned, b.cleaned);
  EXPECT_EQ(a.cleaned_hash, b.cleaned_hash);
  EXPECT_EQ(a.original_entry, b.original_entry);
}

TEST(CleanJournalTest, ItsTextGivesBackWhatWasRecorded) {
  CleanJournal journal = SampleJournal();
  CleanJournal decoded;
  ASSERT_OK(DecodeJournal(EncodeJournal(journal), &decoded));
  ExpectSame(decoded, journal);

  journal.cleaned = FileIdentity{2049, 1234567, 42, -5};
  journal.cleaned_hash = 0x00ff00ff00ff00ffull;
  journal.original_entry = FileIdentity{2049, 99, 199000123, 1700000000123456789};
  ASSERT_OK(DecodeJournal(EncodeJournal(journal), &decoded));
  ExpectSame(decoded, journal);
  EXPECT_NE(journal.template_stage, journal.cleaned_stage);
  EXPECT_EQ(journal.template_stage.size(), std::string(".tambrel-").size() + 16);
}

TEST(CleanJournalTest, ADamagedJournalIsRefusedNotMisread) {
  CleanJournal journal = SampleJournal();
  const std::string text = EncodeJournal(journal);
  CleanJournal with_bad_stage = journal;
  with_bad_stage.cleaned_stage = "../mapa.kxm";  // would delete the user's file
  std::string resealed = EncodeJournal(with_bad_stage);

  struct Case {
    const char* what;
    std::string text;
  };
  std::string flipped = text;
  flipped[text.find("original") + 10] ^= 1;
  std::string other_version = text;
  other_version.replace(0, std::string("tambrel clean journal 1").size(), "tambrel clean journal 9");
  const Case cases[] = {
      {"empty", ""},
      {"cut short", text.substr(0, text.size() / 2)},
      {"without its end line", text.substr(0, text.rfind("end "))},
      {"one bit flipped", flipped},
      {"another version", other_version},
      {"a staged name that is not the clean's", resealed},
      {"a user's file for a staged name", [&] {
         CleanJournal notes = journal;
         notes.template_stage = ".tambrel-notes";
         return EncodeJournal(notes);
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanJournal decoded;
    const Status status = DecodeJournal(c.text, &decoded);
    EXPECT_TRUE(status.IsInvalidArgument()) << status.message();
    EXPECT_NE(status.message().find("damaged"), std::string::npos) << status.message();
  }
}

TEST(CleanJournalTest, WrittenBesideTheFileAndRemovedWithItsStagedCopy) {
  SystemFileSystem fs;
  testing::TempFolder dir;
  const std::string file = dir.Join("mapa.kxm");
  CleanJournal read;
  // No journal gives NotFound while damaged text gives InvalidArgument, so a caller can tell the
  // two apart.
  EXPECT_TRUE(ReadJournal(fs, file, &read).IsNotFound());

  const CleanJournal journal = SampleJournal();
  // The recorded file name is the sample's own, not mapa.kxm: the path argument alone decides
  // where the journal goes, and reading does not compare the two.
  ASSERT_OK(WriteJournal(fs, file, journal, FileSystem::CreateMode::kMustNotExist));
  EXPECT_EQ(JournalName(file), dir.Join("mapa.kxm.tambrel-journal"));
  // mapa.kxm itself is never created here, so the single entry also shows that writing left no
  // staged copy behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"mapa.kxm.tambrel-journal"});
  ASSERT_OK(ReadJournal(fs, file, &read));
  ExpectSame(read, journal);
  // A second clean of the name cannot start its own over it.
  EXPECT_TRUE(
      WriteJournal(fs, file, journal, FileSystem::CreateMode::kMustNotExist).IsAlreadyExists());

  // A kill while an update was written leaves the staged journal.
  testing::WriteBytes(StagedJournalName(file), "half a journal");
  ASSERT_OK(RemoveJournal(fs, file));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
  EXPECT_OK(RemoveJournal(fs, file));  // nothing left to remove is no failure
}

// A staged journal a kill left is removed by the next clean of the name;
// where the folder keeps every name (chattr +a), the next clean writes its
// journal through a name of its own instead of failing on the leftover.
TEST(CleanJournalTest, AStagedJournalLeftBehindNeverBlocksTheNextClean) {
  SystemFileSystem real;
  KeepingEveryName keeping(real);
  for (FileSystem* fs : {static_cast<FileSystem*>(&real), static_cast<FileSystem*>(&keeping)}) {
    const bool keeps = fs == &keeping;
    SCOPED_TRACE(keeps ? "a folder that keeps names" : "a plain folder");
    testing::TempFolder dir;
    const std::string file = dir.Join("mapa.kxm");
    testing::WriteBytes(StagedJournalName(file), "half a journal");
    const CleanJournal journal = SampleJournal();
    ASSERT_OK(WriteJournal(*fs, file, journal, FileSystem::CreateMode::kMustNotExist));
    CleanJournal read;
    ASSERT_OK(ReadJournal(real, file, &read));
    ExpectSame(read, journal);
    EXPECT_EQ(real.FileExists(StagedJournalName(file)), keeps);
  }
}

// Only "not found" means there is no journal: whatever else stands under
// its name is in doubt, and one too large for a journal is not read whole.
TEST(CleanJournalTest, OnlyNothingUnderItsNameIsNoJournal) {
  SystemFileSystem fs;
  testing::TempFolder dir;
  const std::string file = dir.Join("mapa.kxm");
  CleanJournal read;
  std::filesystem::create_directory(testing::PathOf(JournalName(file)));
  Status status = ReadJournal(fs, file, &read);
  EXPECT_FALSE(status.ok() || status.IsNotFound()) << status.message();
  std::filesystem::remove(testing::PathOf(JournalName(file)));

  testing::WriteBytes(JournalName(file), std::string(kMaxJournalBytes + 1, 'x'));
  status = ReadJournal(fs, file, &read);
  EXPECT_TRUE(status.IsInvalidArgument()) << status.message();
  EXPECT_NE(status.message().find("16385 bytes"), std::string::npos) << status.message();
}

TEST(CleanJournalTest, NamesBesideTheFile) {
  EXPECT_EQ(BaseName("mapa.kxm"), "mapa.kxm");
  EXPECT_EQ(Beside("mapa.kxm", ".tambrel-1"), ".tambrel-1");
#ifdef _WIN32
  EXPECT_EQ(BaseName("C:\\Jogo\\fase.kxm"), "fase.kxm");
  // A drive letter's colon ends the folder part too, even with no slash after it.
  EXPECT_EQ(BaseName("C:fase.kxm"), "fase.kxm");
  EXPECT_EQ(Beside("C:\\Jogo/fase.kxm", ".tambrel-1"), "C:\\Jogo/.tambrel-1");
#else
  EXPECT_EQ(BaseName("/jogo/dados/fase.kxm"), "fase.kxm");
  EXPECT_EQ(Beside("/jogo/dados/fase.kxm", ".tambrel-1"), "/jogo/dados/.tambrel-1");
  // Outside Windows a backslash is an ordinary character of a name, so it does not split the path.
  EXPECT_EQ(BaseName("/jogo\\fase.kxm"), "jogo\\fase.kxm");
#endif
}

}  // namespace
}  // namespace tambrel::cleaning
