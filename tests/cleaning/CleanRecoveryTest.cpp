// What the next attempt on a name does with the journal of a clean that was
// killed on the way, for each state the kill can leave, and for states only
// another program can make. Proven states are rolled back or tidied; in any
// other nothing moves, and the message says where the data is, never that
// the backup may be removed.

#include "cleaning/CleanRecovery.h"

#include <functional>
#include <optional>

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
const std::string kFields =
    "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Nivel\" fieldtype=\"i4\"/>";
const std::string kOriginal = XmlPacket(
    kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/>", "<PARAMS CHANGE_LOG=\"1 0 4\"/>");
const std::string kTemplate = XmlPacket(kFields);
const std::string kCleaned = XmlPacket(kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/>");
const std::string kForeign = "another program's bytes";

class CleanRecoveryTest : public CleanFixture {
 protected:
  std::string file() const { return File("projeto.kxp"); }
  std::string backup() const { return BackupName(file()); }

  CleanJournal Journal() const {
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
};

TEST_F(CleanRecoveryTest, EachStateAKillLeavesIsSettledAndEveryOtherLeftAlone) {
  using Result = Recovery::Result;
  const std::string journal_name = JournalName(file());
  const std::string half_written = Beside(file(), Journal().cleaned_stage);
  struct Case {
    const char* what;
    std::optional<std::string> under_file;
    std::optional<std::string> under_backup;
    bool cleaned_took_the_name;  // the journal names the file under the name
    bool damaged_journal;
    Result result;
    std::string message;  // in doubt only
    // What the next clean then shows.
    std::function<std::string()> next_message;
  };
  const std::string done = kDoneMessage;
  const Case cases[] = {
      {"killed before the rename", kOriginal, std::nullopt, false, false, Result::kDropped, "",
       [&] { return done; }},
      {"killed after the rename", std::nullopt, kOriginal, false, false, Result::kRolledBack, "",
       [&] { return done; }},
      {"killed with the template's copy under the name", kTemplate, kOriginal, false, false,
       Result::kRolledBack, "", [&] { return done; }},
      {"killed once the cleaned file took the name", kCleaned, kOriginal, true, false,
       Result::kDropped, "", [&] { return BackupExistsMessage(backup()); }},
      {"another program's file under the name", kForeign, kOriginal, false, false,
       Result::kInDoubt, ForeignFileMessage(file(), backup()),
       [&] { return ForeignFileMessage(file(), backup()); }},
      {"the template's copy written into since", kTemplate + " ", kOriginal, false, false,
       Result::kInDoubt, ForeignFileMessage(file(), backup()),
       [&] { return ForeignFileMessage(file(), backup()); }},
      {"the original under neither name", kForeign, kForeign, false, false, Result::kInDoubt,
       OriginalNotFoundMessage(file(), backup(), journal_name),
       [&] { return OriginalNotFoundMessage(file(), backup(), journal_name); }},
      {"a damaged journal", kTemplate, kOriginal, false, true, Result::kInDoubt,
       DamagedJournalMessage(file(), backup(), journal_name),
       [&] { return DamagedJournalMessage(file(), backup(), journal_name); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) std::filesystem::remove(File(name));
    PutTemplate(kFormat, kTemplate);
    if (c.under_file) WriteBytes(file(), *c.under_file);
    if (c.under_backup) WriteBytes(backup(), *c.under_backup);
    CleanJournal journal = Journal();
    if (c.cleaned_took_the_name) {
      FileIdentity cleaned;
      ASSERT_OK(real_.Identify(file(), &cleaned));
      journal.cleaned = cleaned;
    }
    std::string text = EncodeJournal(journal);
    if (c.damaged_journal) text.back() = 'x';
    WriteBytes(journal_name, text);
    WriteBytes(half_written, "a cleaned file cut short");

    const Recovery recovery = RecoverInterruptedClean(fs_, file());
    EXPECT_EQ(recovery.result, c.result) << recovery.note;
    EXPECT_EQ(recovery.message, c.message);
    EXPECT_FALSE(recovery.note.empty());
    if (c.result == Result::kInDoubt) {
      // Nothing moved, the journal and the leftovers included.
      EXPECT_EQ(Bytes(file()), c.under_file);
      EXPECT_EQ(Bytes(backup()), c.under_backup);
      EXPECT_TRUE(real_.FileExists(journal_name));
      EXPECT_TRUE(real_.FileExists(half_written));
      // The backup is named as the data's place only where the journal proves it.
      EXPECT_EQ(recovery.data_name,
                c.under_backup == kOriginal && !c.damaged_journal ? backup() : "");
    } else {
      const bool finished = c.cleaned_took_the_name;
      EXPECT_EQ(Bytes(file()), finished ? kCleaned : kOriginal);
      EXPECT_EQ(Bytes(backup()), finished ? std::optional<std::string>(kOriginal) : std::nullopt);
      const std::vector<std::string> left =
          finished ? std::vector<std::string>{"projeto.kxp", "projeto.kxp.bkp"}
                   : std::vector<std::string>{"projeto.kxp"};
      EXPECT_EQ(ProjectEntries(), left);
    }

    messages_.shown.clear();
    RunClean(kFormat, file());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown.front().text, c.next_message());
    if (c.result == Result::kInDoubt) {
      EXPECT_EQ(outcome_.result, CleanResult::kRefused);
      EXPECT_EQ(Bytes(file()), c.under_file);
      EXPECT_EQ(Bytes(backup()), c.under_backup);
    }
  }
}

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

}  // namespace
}  // namespace tambrel::cleaning
