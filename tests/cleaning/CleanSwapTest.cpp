// Another program writes the file under the name while a clean runs: at the
// start of each file call after the file was moved aside, its bytes are put
// under the name, written into the file that stands there (as `cp` does) or
// as a new file renamed over it. Whatever the call, those bytes are never
// replaced or deleted, the user's bytes stay whole under the backup name,
// and a clean that cannot put the file back says so; only the journal that
// tells the next attempt where the data is may remain beside them.

#include <fstream>

#include "cleaning/CleanFixture.h"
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
const std::string kUserFile = XmlPacket(
    kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/><ROW RowState=\"4\" Nivel=\"9\"/>",
    "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/>");
const std::string kForeign = "bytes another program wrote";

enum class Swap { kWriteInto, kRenameOver };

class CleanSwapTest : public CleanFixture {
 protected:
  std::string file() const { return File("projeto.kxp"); }
  std::string backup() const { return BackupName(file()); }

  void PutForeignBytes(Swap how) {
    if (how == Swap::kWriteInto) {
      std::ofstream out(file(), std::ios::binary | std::ios::trunc);
      out << kForeign;
    } else {
      const std::string other = File("other.tmp");
      WriteBytes(other, kForeign);
      std::filesystem::rename(other, file());
    }
  }

  // Runs a clean that swaps at the `n`th call after the rename; false when
  // the clean made fewer calls than that.
  bool CleanSwappingAt(int n, Swap how) {
    int after_rename = -1;
    bool swapped = false;
    fs_.OnEveryCall([&](std::string_view call) {
      if (after_rename < 0) {
        if (call == "RenameFile") after_rename = 0;
        return;
      }
      if (++after_rename == n) {
        PutForeignBytes(how);
        swapped = true;
      }
    });
    RunClean(kFormat, file());
    fs_.OnEveryCall(nullptr);
    return swapped;
  }
};

TEST_F(CleanSwapTest, AnotherProgramsBytesUnderTheNameAreNeverReplacedOrDeleted) {
  struct Situation {
    const char* what;
    std::string template_bytes;
  };
  const Situation situations[] = {
      {"a clean that succeeds", XmlPacket(kFields)},
      {"a clean that fails and restores", XmlPacket(kFields.substr(0, kFields.find("<FIELD", 1)))},
  };
  int swaps = 0;
  for (const Situation& s : situations) {
    for (const Swap how : {Swap::kWriteInto, Swap::kRenameOver}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(s.what) + (how == Swap::kWriteInto ? ", written into" : ", renamed over") +
                     " at call " + std::to_string(n) + " after the rename");
        for (const std::string& name : ProjectEntries()) std::filesystem::remove(File(name));
        PutTemplate(kFormat, s.template_bytes);
        WriteBytes(file(), kUserFile);
        messages_.shown.clear();
        if (!CleanSwappingAt(n, how)) break;
        ++swaps;

        EXPECT_EQ(ReadBytes(file()), kForeign);
        ASSERT_EQ(messages_.shown.size(), 1u);
        if (outcome_.result == CleanResult::kCleaned) {
          // Only once the clean had done with the name: its journal is gone.
          EXPECT_EQ(messages_.shown.front().text, kDoneMessage);
          EXPECT_EQ(ReadBytes(backup()), kUserFile);
        } else if (outcome_.restored) {
          // Only once the user's file was back: the other program wrote
          // over the user's own file, as it would with no clean at all.
          EXPECT_EQ(messages_.shown.front().text, kFailedMessage);
          EXPECT_FALSE(real_.FileExists(backup()));
        } else {
          EXPECT_EQ(outcome_.result, CleanResult::kFailed);
          EXPECT_EQ(outcome_.data_name, backup());
          EXPECT_EQ(ReadBytes(backup()), kUserFile);
          EXPECT_EQ(messages_.shown.front().text, NotRestoredMessage(file(), backup(), true));
        }
        for (const std::string& name : ProjectEntries()) {
          const bool journal = name == "projeto.kxp.tambrel-journal" && !outcome_.restored;
          EXPECT_TRUE(name == "projeto.kxp" || name == "projeto.kxp.bkp" || journal) << name;
        }
        ASSERT_LT(n, 500);
      }
    }
  }
  EXPECT_GT(swaps, 20);
  RecordProperty("swaps", swaps);
}

}  // namespace
}  // namespace tambrel::cleaning
