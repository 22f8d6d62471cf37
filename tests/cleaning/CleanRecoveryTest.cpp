// What the next attempt on a name does with the journal of a clean that was
// killed on the way, for each state the kill can leave, and for the states
// other programs, copies and damage make of it. Proven states are rolled
// back or tidied; in any other nothing moves, and the message says where the
// data is and what to do next, never that the backup may be removed.

#include "cleaning/CleanRecovery.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#undef CopyFile
#undef DeleteFile
#else
#include <sys/stat.h>
#endif

#include "base/ContentHash.h"
#include "cleaning/CleanFixture.h"
#include "cleaning/CleanJournal.h"
#include "support/PacketFixtures.h"

namespace tambrel::cleaning {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using testing::XmlPacket;

constexpr int kFormat = 7;
const std::string& kFields = kNameAndLevelFields;
const std::string kOriginal = XmlPacket(
    kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/>", "<PARAMS CHANGE_LOG=\"1 0 4\"/>");
const std::string kEdited = XmlPacket(
    kFields, "<ROW RowState=\"4\" Nome=\"Bia\" Nivel=\"4\"/>", "<PARAMS CHANGE_LOG=\"1 0 4\"/>");
const std::string kTemplate = XmlPacket(kFields);
const std::string kCleaned = XmlPacket(kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/>");
const std::string kForeign = "another program's bytes";

using Result = Recovery::Result;

class CleanRecoveryTest : public CleanFixture {
 protected:
  std::string file() const { return File("projeto.kxp"); }
  std::string backup() const { return BackupName(file()); }
  std::string journal_name() const { return JournalName(file()); }
  std::string cut_short() const { return Beside(file(), Journal().cleaned_stage); }

  static CleanJournal Journal() {
    CleanJournal journal;
    journal.file = "projeto.kxp";
    journal.backup = "projeto.kxp.bkp";
    journal.original_size = kOriginal.size();
    journal.original_hash = ContentHash(kOriginal);
    journal.template_size = kTemplate.size();
    journal.template_hash = ContentHash(kTemplate);
    journal.template_stage = ".tambrel-00000000000000aa";
    journal.cleaned_stage = ".tambrel-00000000000000bb";
    return journal;
  }

  std::optional<std::string> Bytes(const std::string& name) {
    if (!real_.FileExists(name)) return std::nullopt;
    return ReadBytes(name);
  }

  FileIdentity IdentityOf(const std::string& name) {
    FileIdentity identity;
    EXPECT_OK(real_.Identify(name, &identity));
    return identity;
  }

  // The state a clean leaves once it has recorded the original under the
  // name and moved it aside, as the clean does it.
  CleanJournal MovedAside(const std::string& bytes = kOriginal) {
    WriteBytes(file(), bytes);
    CleanJournal journal = Journal();
    journal.original_entry = IdentityOf(file());
    std::filesystem::rename(file(), backup());
    return journal;
  }

  // The state once the cleaned file took the name.
  CleanJournal CleanedInPlace() {
    CleanJournal journal = MovedAside();
    WriteBytes(file(), kCleaned);
    journal.cleaned = IdentityOf(file());
    journal.cleaned_hash = ContentHash(kCleaned);
    return journal;
  }

  void WriteJournalText(const std::string& text) { WriteBytes(journal_name(), text); }
  void Record(const CleanJournal& journal) { WriteJournalText(EncodeJournal(journal)); }

  static void Append(const std::string& name, const std::string& bytes) {
    std::ofstream out(testing::PathOf(name), std::ios::binary | std::ios::app);
    out << bytes;
  }
};

// One row a state; `make` builds it (the journal included). The next clean
// of the name then shows `next`.
struct RecoveryCase {
  const char* what;
  std::function<void()> make;
  Result result;
  std::function<std::string()> message;  // in doubt only
  std::optional<std::string> file_after;
  std::optional<std::string> backup_after;
  std::function<std::string()> data_name;  // in doubt only
  std::function<std::string()> next;
};

TEST_F(CleanRecoveryTest, EachStateIsSettledWhereItIsProvenAndLeftAloneWhereItIsNot) {
  const auto done = [] { return std::string(kDoneMessage); };
  const auto none = [] { return std::string(); };
  const auto at_backup = [&] { return backup(); };
  const auto foreign_file = [&] { return ForeignFileMessage(file(), backup()); };
  const auto nowhere = [&] { return OriginalNotFoundMessage(file(), backup(), journal_name()); };
  const auto damaged = [&] {
    return DamagedJournalMessage(file(), backup(), journal_name(), /*backup_there=*/true);
  };
  const auto unreadable = [&] {
    return UnreadableJournalMessage(file(), backup(), journal_name(), /*backup_there=*/true);
  };
  std::vector<RecoveryCase> cases = {
      {"killed before the rename",
       [&] {
         WriteBytes(file(), kOriginal);
         CleanJournal journal = Journal();
         journal.original_entry = IdentityOf(file());
         Record(journal);
       },
       Result::kDropped, none, kOriginal, std::nullopt, none, done},
      {"killed before the rename, and the file saved by an editor since",
       [&] {
         WriteBytes(file(), kOriginal);
         CleanJournal journal = Journal();
         journal.original_entry = IdentityOf(file());
         Record(journal);
         std::filesystem::remove(file());
         WriteBytes(file(), kEdited);  // saved as a new file, as most editors do
       },
       Result::kDropped, none, kEdited, std::nullopt, none, done},
      {"killed after the rename", [&] { Record(MovedAside()); }, Result::kRolledBack, none,
       kOriginal, std::nullopt, none, done},
      {"killed with the template's copy under the name",
       [&] {
         Record(MovedAside());
         WriteBytes(file(), kTemplate);
       },
       Result::kRolledBack, none, kOriginal, std::nullopt, none, done},
      {"a journal of an earlier version, without the moved entry",
       [&] {
         MovedAside();
         Record(Journal());
         WriteBytes(file(), kTemplate);
       },
       Result::kRolledBack, none, kOriginal, std::nullopt, none, done},
      {"killed once the cleaned file took the name", [&] { Record(CleanedInPlace()); },
       Result::kDropped, none, kCleaned, kOriginal, none,
       [&] { return BackupExistsMessage(backup()); }},
      {"the cleaned file copied over itself since (cp -a of the folder)",
       [&] {
         Record(CleanedInPlace());
         std::filesystem::remove(file());
         WriteBytes(file(), kCleaned);
       },
       Result::kDropped, none, kCleaned, kOriginal, none,
       [&] { return BackupExistsMessage(backup()); }},
      {"the cleaned file touched since",
       [&] {
         Record(CleanedInPlace());
         const auto path = testing::PathOf(file());
         std::filesystem::last_write_time(
             path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
       },
       Result::kDropped, none, kCleaned, kOriginal, none,
       [&] { return BackupExistsMessage(backup()); }},
      {"one file under both names (a rename by link cut short)",
       [&] {
         WriteBytes(file(), kOriginal);
         CleanJournal journal = Journal();
         journal.original_entry = IdentityOf(file());
         Record(journal);
         std::filesystem::create_hard_link(testing::PathOf(file()), testing::PathOf(backup()));
       },
       Result::kDropped, none, kOriginal, std::nullopt, none, done},
      {"nothing under either name",
       [&] {
         MovedAside();
         std::filesystem::remove(backup());
         Record(Journal());
       },
       Result::kDropped, none, std::nullopt, std::nullopt, none,
       [&] { return NotFoundMessage(file()); }},
      {"another program's file under the name",
       [&] {
         Record(MovedAside());
         WriteBytes(file(), kForeign);
       },
       Result::kInDoubt, foreign_file, kForeign, kOriginal, at_backup, foreign_file},
      {"the template's copy written into since",
       [&] {
         Record(MovedAside());
         WriteBytes(file(), kTemplate + " ");
       },
       Result::kInDoubt, foreign_file, kTemplate + " ", kOriginal, at_backup, foreign_file},
      {"the backup moved away by another program, the copy under the name",
       [&] {
         Record(MovedAside());
         std::filesystem::remove(backup());
         WriteBytes(file(), kTemplate);
       },
       Result::kInDoubt, nowhere, kTemplate, std::nullopt, none, nowhere},
      {"another file under the backup name",
       [&] {
         Record(MovedAside());
         // Made before the backup goes, so that it cannot take its number.
         WriteBytes(File("other"), kForeign);
         std::filesystem::rename(testing::PathOf(File("other")), testing::PathOf(backup()));
         WriteBytes(file(), kTemplate);
       },
       Result::kInDoubt, nowhere, kTemplate, kForeign, none, nowhere},
      {"the moved file saved into by the editor that held it",
       [&] {
         Record(MovedAside());
         Append(backup(), "<!-- saved -->");
         WriteBytes(file(), kTemplate);
       },
       Result::kInDoubt, [&] { return EditedBackupMessage(file(), backup()); }, kTemplate,
       kOriginal + "<!-- saved -->", at_backup,
       [&] { return EditedBackupMessage(file(), backup()); }},
      {"a damaged journal",
       [&] {
         std::string text = EncodeJournal(MovedAside());
         text.back() = 'x';
         WriteJournalText(text);
         WriteBytes(file(), kTemplate);
       },
       Result::kInDoubt, damaged, kTemplate, kOriginal, at_backup, damaged},
      {"a journal larger than any journal (not read whole)",
       [&] {
         MovedAside();
         WriteJournalText(std::string(kMaxJournalBytes + 1, 'j'));
         WriteBytes(file(), kTemplate);
       },
       Result::kInDoubt, damaged, kTemplate, kOriginal, at_backup, damaged},
      {"a journal naming a user's file as a staged file",
       [&] {
         CleanJournal journal = MovedAside();
         journal.cleaned_stage = ".tambrel-notes";
         Record(journal);
         WriteBytes(File(".tambrel-notes"), "the user's notes");
         WriteBytes(file(), kTemplate);
       },
       Result::kInDoubt, damaged, kTemplate, kOriginal, at_backup, damaged},
      {"a folder under the journal's name",
       [&] {
         MovedAside();
         std::filesystem::create_directory(testing::PathOf(journal_name()));
       },
       Result::kInDoubt, unreadable, std::nullopt, kOriginal, at_backup, unreadable},
      {"another file's journal copied under this name",
       [&] {
         CleanJournal journal = MovedAside();
         journal.file = "outro.kxp";
         journal.backup = "outro.kxp.bkp";
         Record(journal);
       },
       Result::kInDoubt,
       [&] { return ForeignJournalMessage(file(), journal_name(), "outro.kxp"); }, std::nullopt,
       kOriginal, none,
       [&] { return ForeignJournalMessage(file(), journal_name(), "outro.kxp"); }},
  };
#ifndef _WIN32
  const std::string target = File("dados/real.kxp");
  cases.push_back({"the name a link, moved aside with its target untouched",
                   [&] {
                     std::filesystem::create_directory(testing::PathOf(File("dados")));
                     WriteBytes(target, kOriginal);
                     std::filesystem::create_symlink("dados/real.kxp", testing::PathOf(file()));
                     CleanJournal journal = Journal();
                     journal.original_entry = IdentityOf(file());
                     std::filesystem::rename(testing::PathOf(file()), testing::PathOf(backup()));
                     Record(journal);
                     WriteBytes(file(), kTemplate);
                   },
                   Result::kRolledBack, none, kOriginal, std::nullopt, none, done});
  cases.push_back({"a link to nothing under the journal's name",
                   [&] {
                     MovedAside();
                     std::filesystem::create_symlink("nowhere", testing::PathOf(journal_name()));
                   },
                   Result::kInDoubt, unreadable, std::nullopt, kOriginal, at_backup, unreadable});
  cases.push_back({"a FIFO under the journal's name",
                   [&] {
                     MovedAside();
                     ASSERT_EQ(::mkfifo(journal_name().c_str(), 0600), 0);
                   },
                   Result::kInDoubt, unreadable, std::nullopt, kOriginal, at_backup, unreadable});
#endif

  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(testing::PathOf(project_.path()));
    std::filesystem::create_directories(testing::PathOf(project_.path()));
    PutTemplate(kFormat, kTemplate);
    c.make();
    const bool journal_is_a_file = std::filesystem::is_regular_file(
        std::filesystem::symlink_status(testing::PathOf(journal_name())));
    // What a kill leaves under the cleaned file's staged name: a write cut
    // short, or, once the cleaned file took the name, the copy it replaced.
    CleanJournal recorded;
    const bool took_the_name = ReadJournal(real_, file(), &recorded).ok() && recorded.cleaned;
    WriteBytes(cut_short(), took_the_name ? kTemplate : "a cleaned file cut short");
    const std::vector<std::string> before = ProjectEntries();

    const Recovery recovery = RecoverInterruptedClean(fs_, file());
    EXPECT_EQ(recovery.result, c.result) << recovery.note;
    EXPECT_EQ(recovery.message, c.message());
    EXPECT_FALSE(recovery.note.empty());
    EXPECT_FALSE(recovery.foretold.empty());
    EXPECT_EQ(Bytes(file()), c.file_after);
    EXPECT_EQ(Bytes(backup()), c.backup_after);
    if (c.result == Result::kInDoubt) {
      // Nothing moved, the journal and the leftovers included.
      EXPECT_EQ(ProjectEntries(), before);
      EXPECT_EQ(recovery.data_name, c.data_name());
    } else {
      // Only the two names are left: the journal and the clean's own
      // leftovers are gone, and nothing else was.
      std::vector<std::string> left;
      if (c.file_after) left.push_back("projeto.kxp");
      if (c.backup_after) left.push_back("projeto.kxp.bkp");
      if (std::filesystem::exists(testing::PathOf(File("dados")))) left.insert(left.begin(), "dados");
      EXPECT_EQ(ProjectEntries(), left);
    }
    if (std::filesystem::exists(testing::PathOf(File(".tambrel-notes")))) {
      EXPECT_EQ(ReadBytes(File(".tambrel-notes")), "the user's notes");
    }

    messages_.shown.clear();
    RunClean(kFormat, file());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown.front().text, c.next());
    if (c.result == Result::kInDoubt) {
      EXPECT_EQ(outcome_.result, CleanResult::kRefused);
      EXPECT_EQ(Bytes(file()), c.file_after);
      EXPECT_EQ(Bytes(backup()), c.backup_after);
      EXPECT_EQ(journal_is_a_file, std::filesystem::is_regular_file(std::filesystem::symlink_status(
                                       testing::PathOf(journal_name()))));
    }
  }
}

#ifdef _WIN32
// On Windows another program (a scanner, a sync client) may hold the journal
// open without sharing: that is no proof that there is none, and once it
// lets go, the killed clean is rolled back.
TEST_F(CleanRecoveryTest, AJournalHeldOpenByAnotherProgramIsInDoubtUntilItLetsGo) {
  PutTemplate(kFormat, kTemplate);
  Record(MovedAside());
  WriteBytes(file(), kTemplate);
  const std::wstring journal = testing::PathOf(journal_name()).wstring();
  HANDLE held = ::CreateFileW(journal.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::vector<std::string> before = ProjectEntries();

  const Recovery in_doubt = RecoverInterruptedClean(fs_, file());
  ::CloseHandle(held);
  EXPECT_EQ(in_doubt.result, Result::kInDoubt) << in_doubt.note;
  EXPECT_EQ(in_doubt.message,
            UnreadableJournalMessage(file(), backup(), journal_name(), /*backup_there=*/true));
  EXPECT_EQ(in_doubt.data_name, backup());
  EXPECT_EQ(ProjectEntries(), before);

  const Recovery after = RecoverInterruptedClean(fs_, file());
  EXPECT_EQ(after.result, Result::kRolledBack) << after.note;
  EXPECT_EQ(ReadBytes(file()), kOriginal);
}
#endif

// Without a journal (a clean of an older version, killed), a backup beside a
// file that holds only the template is the only copy of the data: the
// message says so instead of asking for the backup to be removed.
TEST_F(CleanRecoveryTest, ABackupBesideABareTemplateIsNeverCalledRemovable) {
  PutTemplate(kFormat, kTemplate);
  WriteBytes(file(), kTemplate);
  WriteBytes(backup(), kOriginal);
  RunClean(kFormat, file());
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown.front().text, BackupHoldsTheDataMessage(file(), backup()));
  EXPECT_EQ(ReadBytes(file()), kTemplate);
  EXPECT_EQ(ReadBytes(backup()), kOriginal);

  // A file with data of its own beside an old backup: the usual message.
  messages_.shown.clear();
  WriteBytes(file(), kCleaned);
  RunClean(kFormat, file());
  EXPECT_EQ(messages_.shown.front().text, BackupExistsMessage(backup()));
}

// Every message that leaves the data where the user must act ends with the
// step to take, and none tells the user to remove a backup.
TEST_F(CleanRecoveryTest, EveryInDoubtMessageEndsWithTheNextStep) {
  const std::string f = file();
  const std::string b = backup();
  const std::string j = journal_name();
  for (const std::string& message :
       {ForeignFileMessage(f, b), OriginalNotFoundMessage(f, b, j), NotRolledBackMessage(f, b),
        EditedBackupMessage(f, b), DamagedJournalMessage(f, b, j, true),
        DamagedJournalMessage(f, b, j, false), UnreadableJournalMessage(f, b, j, true),
        UnreadableJournalMessage(f, b, j, false), ForeignJournalMessage(f, j, "outro.kxp"),
        NotRestoredMessage(f, b, true), NotRestoredMessage(f, b, false),
        BeingCleanedMessage(f)}) {
    SCOPED_TRACE(message);
    EXPECT_NE(message.find("clique em \"Limpar\""), std::string::npos);
    for (size_t at = message.find("emova o backup"); at != std::string::npos;
         at = message.find("emova o backup", at + 1)) {
      EXPECT_TRUE(at >= 5 && message.compare(at - 5, 5, "ão r") == 0) << "at " << at;
    }
  }
}

}  // namespace
}  // namespace tambrel::cleaning
