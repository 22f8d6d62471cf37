// A dataset told how many records are coming (AnnounceInserts) writes them
// into its staged file as they are posted once its change log is past what
// a 16-bit record offset reaches. Whatever happens, Close must write what it writes for the same
// records held until then, and fail with the same message at the same
// point, leaving the same files behind.

#include "dataset/ClientDataSet.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TestPackets.h"

namespace tambrel::dataset {
namespace {

using namespace tambrel::packet;

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::TempFolder;

// Past this many inserts the change log no longer fits a 16-bit record
// offset, and the posted records go out as they come.
constexpr int kPastTheLog = 5600;

// What a series of inserts ends with: the message Close threw (empty when
// it wrote), the bytes under the name afterwards (nothing when missing),
// and the folder's entries.
struct Ending {
  std::string message;
  std::optional<std::string> bytes;
  std::vector<std::string> entries;
  bool created_before_close = false;  // without `setup`: the file was made during the inserts
};

class PostedInsertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Packet fresh;
    fresh.fields = {testing::Field("Nome", FieldKind::kString),
                    testing::WithSubtype(testing::Field("Nota", FieldKind::kMemo), "Text"),
                    testing::Field("Vidas", FieldKind::kInt32)};
    template_ = dir_.Join("modelo.kxd");
    ASSERT_OK(SavePacketFile(real_, template_, fresh));
  }

  // Opens a copy of the template as `name`, inserts `count` records (record
  // `long_at`, when given, with a text too long for its field's framing),
  // announcing them first or not, and closes; `discard` discards instead.
  // `setup` may arrange faults on `fs`.
  Ending Run(bool announce, int count, int long_at = -1, bool discard = false,
             std::function<void(FaultInjectingFileSystem&)> setup = nullptr) {
    const std::string name = dir_.Join("saida.kxd");
    EXPECT_OK(real_.CopyFile(template_, name));
    FaultInjectingFileSystem fs(real_);
    Ending ending;
    {
      TClientDataSet ds(fs, forms_, "CDSGravacao");
      ds.SetFileName(name);
      ds.Open();
      bool closing = false;
      if (setup) {
        setup(fs);
      } else {
        fs.OnEveryCall([&](std::string_view call) {
          if (call == "NewWritableFile" && !closing) ending.created_before_close = true;
        });
      }
      if (announce) ds.AnnounceInserts(static_cast<size_t>(count));
      if (announce && at_once_) {
        EXPECT_TRUE(ds.WriteInsertsAsTheyCome());
      }
      for (int i = 0; i < count; ++i) {
        ds.Insert();
        ds.Fields(0).SetAsString(i == long_at ? std::string(70'000, 'x')
                                              : "nome " + std::to_string(i));
        if (i % 3 != 0) ds.Fields(1).SetAsString(std::string(static_cast<size_t>(i % 500), 'n'));
        ds.Fields(2).SetAsString(std::to_string(i * 7 - 1000));
        ds.Post();
      }
      closing = true;
      try {
        if (discard) {
          ds.Discard();
        } else {
          ds.Close();
        }
      } catch (const EDatabaseError& error) {
        ending.message = error.what();
      }
      EXPECT_FALSE(ds.Active());
    }
    if (real_.FileExists(name)) ending.bytes = ReadBytes(name);
    ending.entries = dir_.Entries();
    EXPECT_OK(real_.DeleteFile(name));
    return ending;
  }

  void ExpectSameEnding(const Ending& posted, const Ending& held) {
    EXPECT_EQ(posted.message, held.message);
    EXPECT_EQ(posted.bytes.has_value(), held.bytes.has_value());
    if (posted.bytes && held.bytes) {
      EXPECT_TRUE(*posted.bytes == *held.bytes);
    }
    EXPECT_EQ(posted.entries, held.entries);
  }

  SystemFileSystem real_;
  TextForms forms_{FormatSettings()};
  TempFolder dir_;
  std::string template_;
  // Announced inserts go to the file from the first one (WriteInsertsAsTheyCome).
  bool at_once_ = false;
};

TEST_F(PostedInsertsTest, WritesWhatHeldRecordsWrite) {
  for (const int count : {10, kPastTheLog - 200, kPastTheLog, 20'000}) {
    SCOPED_TRACE(count);
    const Ending held = Run(false, count);
    ASSERT_EQ(held.message, "");
    ASSERT_TRUE(held.bytes.has_value());
    ASSERT_GT(held.bytes->size(), static_cast<size_t>(count) * 10) << "the records were written";
    EXPECT_FALSE(held.created_before_close);
    const Ending posted = Run(true, count);
    ExpectSameEnding(posted, held);
    // Only once the log is past the metadata do the records go out early.
    EXPECT_EQ(posted.created_before_close, count >= kPastTheLog);
  }
  // The file read back holds every record, inserted, in the order posted,
  // each with its triplet in the change log.
  const Ending posted = Run(true, 20'000);
  Packet written;
  ASSERT_TRUE(DecodePacket(*posted.bytes, &written).ok);
  ASSERT_EQ(written.records.size(), 20'000u);
  EXPECT_EQ(std::get<std::string>(written.records[19'999].values[0]), "nome 19999");
  EXPECT_EQ(written.records.State(19'999), kRowInserted);
  const std::optional<std::vector<uint32_t>> log = ChangeLog(written);
  ASSERT_TRUE(log.has_value());
  ASSERT_EQ(log->size(), 3u * 20'000u);
  EXPECT_EQ(std::vector<uint32_t>(log->end() - 3, log->end()),
            (std::vector<uint32_t>{20'000, 0, kRowInserted}));
}

TEST_F(PostedInsertsTest, FailuresAreToldAtCloseAsForHeldRecords) {
  struct Case {
    const char* what;
    int long_at;
    std::function<void(FaultInjectingFileSystem&)> setup;
  };
  const auto fail_call = [](std::string_view which, int nth) {
    return [which, nth](FaultInjectingFileSystem& fs) {
      auto seen = std::make_shared<int>(0);
      fs.OnEveryCall([&fs, which, nth, seen](std::string_view call) {
        if (call == which && ++*seen == nth) {
          fs.FailAt(fs.calls() + 1, FaultInjectingFileSystem::Mode::kTransient);
        }
      });
    };
  };
  const Case cases[] = {
      {"a record the form cannot frame, after the log is past", 15'000, nullptr},
      {"a record the form cannot frame, before", 100, nullptr},
      {"the file cannot be created", -1, fail_call("NewWritableFile", 1)},
      {"the third piece cannot be written", -1, fail_call("Append", 3)},
      {"a write fails before a record the form cannot frame", 19'000, fail_call("Append", 2)},
      {"the flush fails", -1, fail_call("Sync", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ending held = Run(false, 20'000, c.long_at, false, c.setup);
    EXPECT_NE(held.message, "");
    EXPECT_FALSE(held.bytes.has_value() && held.bytes->size() > 1000);  // the template's copy
    ExpectSameEnding(Run(true, 20'000, c.long_at, false, c.setup), held);
  }
}

// Asked to, the dataset writes announced records from the first one on, with
// the same bytes and the same failures as when it holds them.
TEST_F(PostedInsertsTest, RecordsWrittenFromTheFirstEndAsHeldRecordsDo) {
  for (const int count : {1, 10, 20'000}) {
    SCOPED_TRACE(count);
    const Ending held = Run(false, count);
    at_once_ = true;
    const Ending posted = Run(true, count);
    at_once_ = false;
    ExpectSameEnding(posted, held);
    // The file is made once a first piece of it is written.
    EXPECT_EQ(posted.created_before_close, count == 20'000);
  }
  for (const int long_at : {0, 100}) {
    SCOPED_TRACE(long_at);
    const Ending held = Run(false, 200, long_at);
    EXPECT_NE(held.message, "");
    at_once_ = true;
    ExpectSameEnding(Run(true, 200, long_at), held);
    at_once_ = false;
  }
}

TEST_F(PostedInsertsTest, DiscardRemovesWhatWasWritten) {
  const Ending held = Run(false, 20'000, -1, true);
  const Ending posted = Run(true, 20'000, -1, true);
  ExpectSameEnding(posted, held);
  EXPECT_EQ(posted.entries, (std::vector<std::string>{"modelo.kxd", "saida.kxd"}));
  EXPECT_TRUE(posted.bytes == ReadBytes(template_));
}

}  // namespace
}  // namespace tambrel::dataset
