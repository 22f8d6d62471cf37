// Every file call of a clean (the clean's own, its journal's, and the
// datasets' reads and writes) is made to fail in turn, once or from then on,
// over several starting situations. Whatever fails, the user's bytes survive
// whole, one message is shown, and nothing else is created or changed but
// the journal that tells the next attempt where the data is. A clean that
// says it succeeded left exactly what a clean without faults leaves.

#include <optional>

#include "cleaning/CleanFixture.h"
#include "cleaning/CleanJournal.h"
#include "support/PacketFixtures.h"

namespace tambrel::cleaning {
namespace {

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::XmlPacket;

const std::string kFields =
    "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Nivel\" fieldtype=\"i4\"/>";
const std::string kUserFile = XmlPacket(
    kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/><ROW RowState=\"4\" Nivel=\"9\"/>",
    "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/>");

struct Situation {
  const char* what;
  std::optional<std::string> template_bytes;  // of format 7; nothing: missing
  std::optional<std::string> old_backup;      // a backup from an earlier clean
  ShownMessage message_without_faults;
};

class CleanCountdownTest : public CleanFixture,
                           public ::testing::WithParamInterface<FaultInjectingFileSystem::Mode> {
 protected:
  std::string file() const { return File("projeto.kxp"); }
  std::string backup() const { return BackupName(file()); }

  void SetUpFiles(const Situation& s) {
    for (const std::string& name : ProjectEntries()) std::filesystem::remove(File(name));
    std::filesystem::remove(TemplateFile(7));
    WriteBytes(file(), kUserFile);
    if (s.old_backup) WriteBytes(backup(), *s.old_backup);
    if (s.template_bytes) PutTemplate(7, *s.template_bytes);
  }

  void CheckAfterRun(const Situation& s, bool fault_fired, const std::string& cleaned) {
    ASSERT_EQ(messages_.shown.size(), 1u);
    const ShownMessage& shown = messages_.shown.front();
    const ShownMessage not_restored{NotRestoredMessage(file(), backup(), false), kFailedCaption,
                                    MessageIcon::kError};
    if (!fault_fired) {
      EXPECT_EQ(shown, s.message_without_faults);
    } else if (shown == kDone) {
      // A call whose failure the clean may pass over (a look for a leftover
      // that is not there): the result is the one of a clean without faults.
      EXPECT_EQ(ReadBytes(file()), cleaned);
    } else {
      // The existence test reports a failing call as a file not found; a
      // look at the journal that fails is no proof that there is none.
      const ShownMessage not_found{NotFoundMessage(file()), "", MessageIcon::kError};
      // (With every call failing, the backup cannot be looked at either,
      // and is named as a place the data may be.)
      const auto journal_in_doubt = [&](bool backup_there) {
        return ShownMessage{
            UnreadableJournalMessage(file(), backup(), JournalName(file()), backup_there),
            kFailedCaption, MessageIcon::kError};
      };
      EXPECT_TRUE(shown == kFailed || shown == not_found || shown == not_restored ||
                  shown == journal_in_doubt(s.old_backup.has_value()) ||
                  (GetParam() == testing::FaultInjectingFileSystem::Mode::kPersistent &&
                   shown == journal_in_doubt(true)) ||
                  shown == s.message_without_faults)
          << shown;
    }

    const bool user_file_back = real_.FileExists(file()) && ReadBytes(file()) == kUserFile;
    if (s.old_backup) {
      // Nothing may move a file onto the old backup or away from the file.
      EXPECT_TRUE(user_file_back);
      EXPECT_EQ(ReadBytes(backup()), *s.old_backup);
    } else if (shown == kDone) {
      EXPECT_EQ(ReadBytes(backup()), kUserFile);
    } else if (user_file_back) {
      EXPECT_FALSE(real_.FileExists(backup()));  // restored: the backup name is free
    } else {
      // The restore itself failed: the data waits under the backup name,
      // and the journal stays to say so at the next attempt.
      ASSERT_TRUE(real_.FileExists(backup()));
      EXPECT_EQ(ReadBytes(backup()), kUserFile);
      EXPECT_EQ(shown, not_restored);
      EXPECT_FALSE(outcome_.restored);
    }

    const std::string journal = "projeto.kxp.tambrel-journal";
    const bool journal_left = real_.FileExists(File(journal));
    for (const std::string& name : ProjectEntries()) {
      // A file of the clean's that it could not delete stays only beside
      // the journal that names it.
      const bool staged = journal_left && name.starts_with(".tambrel-");
      EXPECT_TRUE(name == "projeto.kxp" || name == "projeto.kxp.bkp" || name == journal || staged)
          << name;
    }
    if (journal_left) {
      // Left where it could not be removed, or where the data waits under
      // the backup name: the next attempt finishes the restore with it.
      EXPECT_NE(shown, kDone);
      const Recovery next = RecoverInterruptedClean(real_, file());
      EXPECT_NE(next.result, Recovery::Result::kInDoubt) << next.note;
      EXPECT_FALSE(real_.FileExists(File(journal)));
      for (const std::string& name : ProjectEntries()) EXPECT_FALSE(name.starts_with(".tambrel-"));
      if (next.result == Recovery::Result::kDropped && ReadBytes(file()) != kUserFile) {
        // The cleaned file had taken the name: only steps after it failed.
        EXPECT_EQ(ReadBytes(file()), cleaned);
        EXPECT_EQ(ReadBytes(backup()), kUserFile);
      } else {
        EXPECT_EQ(ReadBytes(file()), kUserFile);
        if (!s.old_backup) {
          EXPECT_FALSE(real_.FileExists(backup()));
        }
      }
    }
    if (s.template_bytes) {
      EXPECT_EQ(ReadBytes(TemplateFile(7)), *s.template_bytes);
    }
    EXPECT_FALSE(reading_->Active());
    EXPECT_FALSE(writing_->Active());
  }
};

TEST_P(CleanCountdownTest, UsersBytesSurviveEveryFailingCall) {
  const Situation situations[] = {
      {"success", XmlPacket(kFields), std::nullopt, kDone},
      {"template missing", std::nullopt, std::nullopt, kFailed},
      {"wrong format", XmlPacket(kFields.substr(0, kFields.find("<FIELD", 1))), std::nullopt,
       kFailed},
      {"existing backup",
       XmlPacket(kFields),
       "older backup",
       {BackupExistsMessage(backup()), kFailedCaption, MessageIcon::kError}},
  };
  // What a clean without faults leaves under the name.
  SetUpFiles(situations[0]);
  RunClean(7, file());
  ASSERT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
  const std::string cleaned = ReadBytes(file());

  int runs = 0;
  int faults = 0;
  for (const Situation& s : situations) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(s.what) + ", failing call " + std::to_string(n));
      SetUpFiles(s);
      messages_.shown.clear();
      fs_.Reset();
      fs_.FailAt(n, GetParam());
      RunClean(7, file());
      ++runs;
      faults += fs_.faults_fired();
      const bool fired = fs_.faults_fired() > 0;
      fs_.Reset();  // checks use the real file system
      CheckAfterRun(s, fired, cleaned);
      if (!fired) break;
      ASSERT_LT(n, 500) << "the countdown never ended";
    }
  }
  RecordProperty("runs", runs);
  RecordProperty("faults_fired", faults);
}

INSTANTIATE_TEST_SUITE_P(Modes, CleanCountdownTest,
                         ::testing::Values(FaultInjectingFileSystem::Mode::kTransient,
                                           FaultInjectingFileSystem::Mode::kPersistent),
                         [](const auto& param_info) {
                           return param_info.param == FaultInjectingFileSystem::Mode::kTransient
                                      ? std::string("Transient")
                                      : std::string("Persistent");
                         });

}  // namespace
}  // namespace tambrel::cleaning
