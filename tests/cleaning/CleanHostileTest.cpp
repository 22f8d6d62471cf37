// Hostile files and a hostile folder under the clean: special files, links
// swapped in while it writes, a folder that stops taking changes, and stop
// requests at several steps. Whatever happens, the user's bytes are whole
// under the file name or the backup name, the outcome says which, and the
// file keeps its permissions.

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/StopRequest.h"
#include "cleaning/CleanFixture.h"
#include "packet/PacketCodec.h"
#include "support/PacketFixtures.h"

namespace tambrel::cleaning {
namespace {

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::XmlPacket;

constexpr int kFormat = 8;
const std::string& kFields = kNameAndLevelFields;
const std::string& kUserBytes = kTwoRecordsFile;

// What a name holds once the clean is over.
enum class Holds {
  kNothing,
  kUsersBytes,   // the user's file, byte for byte
  kCleaned,      // a packet with the user's two records
  kTemplate,     // the template copy, records not yet written
  kUntouchedSpecial,  // the FIFO or link the case put there, as it was
};

class CleanHostileTest : public CleanFixture {
 protected:
  void TearDown() override { ClearStopRequest(); }

  // Puts a link to `target` under `name`, in place of whatever stood there.
  static void SwapInLink(const std::string& target, const std::string& name) {
    std::filesystem::remove(name);
    std::filesystem::create_symlink(target, name);
  }

  void ExpectHolds(const std::string& name, Holds holds) {
    SCOPED_TRACE(name);
    const auto status = std::filesystem::symlink_status(name);
    switch (holds) {
      case Holds::kNothing:
        EXPECT_FALSE(std::filesystem::exists(status));
        return;
      case Holds::kUsersBytes:
        ASSERT_TRUE(std::filesystem::is_regular_file(status));
        EXPECT_EQ(ReadBytes(name), kUserBytes);
        break;
      case Holds::kCleaned: {
        ASSERT_TRUE(std::filesystem::is_regular_file(status));
        packet::Packet cleaned;
        ASSERT_OK(packet::LoadPacketFile(real_, name, &cleaned));
        EXPECT_EQ(cleaned.records.size(), 2u);
        break;
      }
      case Holds::kTemplate:
        ASSERT_TRUE(std::filesystem::is_regular_file(status));
        EXPECT_EQ(ReadBytes(name), ReadBytes(TemplateFile(kFormat)));
        break;
      case Holds::kUntouchedSpecial:
        EXPECT_FALSE(std::filesystem::is_regular_file(status));
        return;
    }
    struct stat info;
    ASSERT_EQ(::lstat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the user's file was 0600";
  }
};

TEST_F(CleanHostileTest, TheUsersBytesStayWholeAndTheOutcomeSaysWhere) {
  const std::string file = File("objeto.kxd");
  const std::string backup = BackupName(file);
  const std::string victim = File("victim");
  const std::string kVictimBytes = "someone else's file";

  struct Case {
    const char* what;
    std::function<void()> arrange;  // the user's file and the template are in place
    CleanResult result;
    bool restored;
    Holds file_holds;
    Holds backup_holds;
  };
  const std::vector<Case> cases = {
      {"a 0600 file cleans and stays 0600", [] {}, CleanResult::kCleaned, true, Holds::kCleaned,
       Holds::kUsersBytes},
      {"a FIFO under the file name",
       [&] {
         std::filesystem::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       CleanResult::kFailed, true, Holds::kUntouchedSpecial, Holds::kNothing},
      {"a link to a device under the file name", [&] { SwapInLink("/dev/zero", file); },
       CleanResult::kFailed, true, Holds::kUntouchedSpecial, Holds::kNothing},
      {"a device as the template", [&] { SwapInLink("/dev/zero", TemplateFile(kFormat)); },
       CleanResult::kFailed, true, Holds::kUsersBytes, Holds::kNothing},
      {"a FIFO as the template",
       [&] {
         std::filesystem::remove(TemplateFile(kFormat));
         ASSERT_EQ(::mkfifo(TemplateFile(kFormat).c_str(), 0600), 0);
       },
       CleanResult::kFailed, true, Holds::kUsersBytes, Holds::kNothing},
      // The clean writes its journal, the template's copy and the cleaned
      // file, in that order. An entry another program puts under the name is
      // never replaced or deleted: the clean fails, and the data stays under
      // the backup name.
      {"a link swapped in before the template copy",
       [&] { At("NewWritableFile", [&] { SwapInLink(victim, file); }, 2); },
       CleanResult::kFailed, false, Holds::kUntouchedSpecial, Holds::kUsersBytes},
      {"a link swapped in before the records are written",
       [&] { At("NewWritableFile", [&] { SwapInLink(victim, file); }, 3); },
       CleanResult::kFailed, false, Holds::kUntouchedSpecial, Holds::kUsersBytes},
      {"the folder stops taking changes at the write",
       [&] {
         At("NewWritableFile",
            [&] { fs_.FailAt(fs_.calls() + 1, FaultInjectingFileSystem::Mode::kPersistent); },
            3);
       },
       CleanResult::kFailed, false, Holds::kTemplate, Holds::kUsersBytes},
      {"a stop request pending at the start", [] { RequestStop(SIGINT); }, CleanResult::kStopped,
       true, Holds::kUsersBytes, Holds::kNothing},
      {"a stop request during the load of the backup",
       [&] { At("ReadFile", [] { RequestStop(SIGTERM); }); }, CleanResult::kStopped, true,
       Holds::kUsersBytes, Holds::kNothing},
      {"a stop request before the first record",
       [&] { At("ReadFile", [] { RequestStop(SIGHUP); }, 2); }, CleanResult::kStopped, true,
       Holds::kUsersBytes, Holds::kNothing},
      {"a stop request during the write",
       [&] { At("Append", [] { RequestStop(SIGTERM); }, 3); }, CleanResult::kStopped, true,
       Holds::kUsersBytes, Holds::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) std::filesystem::remove(File(name));
    std::filesystem::remove(TemplateFile(kFormat));
    PutTemplate(kFormat, XmlPacket(kFields));
    WriteBytes(file, kUserBytes);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    WriteBytes(victim, kVictimBytes);
    fs_.Reset();
    fs_.OnEveryCall(nullptr);
    ClearStopRequest();
    messages_.shown.clear();
    c.arrange();

    RunClean(kFormat, file);

    EXPECT_EQ(outcome_.result, c.result);
    EXPECT_EQ(outcome_.restored, c.restored);
    EXPECT_EQ(outcome_.data_name, c.restored ? "" : backup);
    switch (c.result) {
      case CleanResult::kCleaned:
        EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
        break;
      case CleanResult::kFailed:
      {
        const ShownMessage not_restored{
            NotRestoredMessage(file, backup, c.file_holds == Holds::kUntouchedSpecial),
            kFailedCaption, MessageIcon::kError};
        EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{c.restored ? kFailed : not_restored});
      }
        EXPECT_FALSE(outcome_.failed_step.empty());
        EXPECT_FALSE(outcome_.reason.empty());
        break;
      default:
        EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{});
        break;
    }
    ExpectHolds(file, c.file_holds);
    ExpectHolds(backup, c.backup_holds);
    EXPECT_EQ(ReadBytes(victim), kVictimBytes);
    EXPECT_FALSE(reading_->Active());
    EXPECT_FALSE(writing_->Active());
    // No staged file is left behind, whatever happened; the journal stays
    // only where the data waits under the backup name.
    for (const std::string& name : ProjectEntries()) {
      const bool kept_journal = !c.restored && name == "objeto.kxd.tambrel-journal";
      EXPECT_TRUE(name == "objeto.kxd" || name == "objeto.kxd.bkp" || name == "victim" ||
                  kept_journal)
          << name;
    }
  }
}

// A clean into the XML form (the file's name ends in .xml) meets a memo the
// XML form cannot carry, or a backup that is malformed XML: either way it
// fails before anything is lost, and the user's file comes back whole.
TEST_F(CleanHostileTest, WhatTheXmlFormCannotCarryOrReadFailsAndRestores) {
  const std::string memo_fields =
      "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"Notas\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>";
  // The user's file in the binary form, with NUL bytes in its memo.
  const auto binary_with_memo = [&](const std::string& memo) {
    packet::Packet packet;
    EXPECT_DECODED(packet::DecodePacket(XmlPacket(memo_fields), &packet));
    packet::StoredRecord record;
    record.values = {std::string("Ana"), memo};
    packet::AppendInserted(packet, std::move(record));
    std::string bytes;
    EXPECT_OK(packet::EncodePacket(packet, packet::PacketForm::kBinary, &bytes));
    return bytes;
  };
  const std::string rows = "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/>";
  const struct {
    const char* what;
    std::string user_bytes;
    std::string template_fields;
    std::string reason;
  } cases[] = {
      {"a memo that starts with NUL", binary_with_memo(std::string("\0rest", 5)), memo_fields,
       "record 1: field 'Notas' holds a NUL character (character 1), which XML cannot carry"},
      {"a memo with NUL inside", binary_with_memo(std::string("before\0after", 12)), memo_fields,
       "record 1: field 'Notas' holds a NUL character (character 7), which XML cannot carry"},
      {"text after the root element", XmlPacket(kFields, rows) + "garbage", kFields,
       "text after the root element at line 1, column "},
      {"an undefined entity",
       XmlPacket(kFields, "<ROW RowState=\"4\" Nome=\"&nosuch;\" Nivel=\"3\"/>"), kFields,
       "undefined entity '&nosuch;' at line 1, column "},
      {"an entity declared in a DOCTYPE",
       "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY e \"Ana\">]>" +
           XmlPacket(kFields, "<ROW RowState=\"4\" Nome=\"&e;\" Nivel=\"3\"/>")
               .substr(testing::kXmlProlog.find("<DATAPACKET")),
       kFields, "a DOCTYPE with declarations (entities are not expanded) at line 1, column 22"},
  };
  const std::string file = File("objeto.xml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) std::filesystem::remove(File(name));
    PutTemplate(kFormat, XmlPacket(c.template_fields));
    WriteBytes(file, c.user_bytes);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    messages_.shown.clear();

    RunClean(kFormat, file);

    EXPECT_EQ(outcome_.result, CleanResult::kFailed);
    EXPECT_TRUE(outcome_.restored);
    EXPECT_EQ(outcome_.failed_step, "copying the records");
    EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kFailed});
    EXPECT_EQ(ReadBytes(file), c.user_bytes);
    EXPECT_EQ(ProjectEntries(), std::vector<std::string>{"objeto.xml"});
    EXPECT_NE(outcome_.reason.find(c.reason), std::string::npos) << outcome_.reason;
  }
}

}  // namespace
}  // namespace tambrel::cleaning
