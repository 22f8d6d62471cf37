#include "packet/PacketCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/ContentHash.h"
#include "base/StopRequest.h"
#include "packet/BinaryCodec.h"
#include "platform/OverlayFileSystem.h"
#include "platform/SystemFileSystem.h"
#include "support/EncodedTable.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TestPackets.h"
#include "support/VariedRecords.h"

namespace tambrel::packet {
namespace {

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr size_t kSmallPieces = 512;
const std::string kOldBytes = "what the name held";

// Forty records of a few hundred bytes each: many pieces of kSmallPieces.
Packet Varied() {
  Packet shape;
  shape.fields = {testing::MakeField("Nome", FieldKind::kString, 12),
                  testing::MakeField("Vidas", FieldKind::kInt16),
                  testing::WithSubtype(testing::MakeField("Nota", FieldKind::kMemo), "Text")};
  return testing::VariedPacket(shape, 40, 3);
}

const char* NameOf(PacketForm form) { return form == PacketForm::kBinary ? "a.kxd" : "a.xml"; }

class PacketFileTest : public ::testing::Test {
 protected:
  // Counts the calls of each name on `fs_`, and runs `on_call` (when set)
  // with the call's name and its count so far, the call included.
  void SetUp() override {
    fs_.OnEveryCall([this](std::string_view call) {
      const int count = ++counts_[std::string(call)];
      if (on_call_) on_call_(call, count);
    });
  }
  int Count(const std::string& call) { return counts_[call]; }

  // Makes the `n`th call named `call` fail.
  void FailAt(std::string call, int n) {
    on_call_ = [this, call, n](std::string_view name, int count) {
      if (name == call && count == n) {
        fs_.FailAt(fs_.calls() + 1, FaultInjectingFileSystem::Mode::kTransient);
      }
    };
  }

  SystemFileSystem real_;
  FaultInjectingFileSystem fs_{real_};
  TempFolder dir_;
  std::map<std::string, int> counts_;
  std::function<void(std::string_view, int)> on_call_;
};

// Every packet of the table (pinned to the whole-buffer writers' bytes by
// EncodedBytesTest) comes out in the file as EncodePacket gives it, in the
// programs' pieces and in small ones, and only the file is left.
TEST_F(PacketFileTest, TheFileHoldsTheEncodedBytes) {
  for (const testing::EncodedTableCase& c : testing::EncodedTable()) {
    SCOPED_TRACE(c.name);
    std::string whole;
    ASSERT_OK(EncodePacket(c.packet, c.form, &whole));
    for (const size_t piece_bytes : {kEncodedPieceBytes, size_t{4096}}) {
      SCOPED_TRACE(piece_bytes);
      const std::string name = dir_.Join(NameOf(c.form));
      WriteBytes(name, kOldBytes);
      PacketFileStep step = PacketFileStep::kEncode;
      ASSERT_OK(WritePacketFile(fs_, name, FileSystem::CreateMode::kReplace, c.packet, c.form,
                                &step, nullptr, piece_bytes));
      EXPECT_TRUE(ReadBytes(name) == whole);
      EXPECT_EQ(dir_.Entries(), std::vector<std::string>{NameOf(c.form)});
      std::filesystem::remove(testing::PathOf(name));
    }
  }
}

// A dry run's file system keeps the file in memory: the same bytes.
TEST_F(PacketFileTest, AFileHeldInMemoryGathersTheSameBytes) {
  const Packet packet = Varied();
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    std::string whole;
    ASSERT_OK(EncodePacket(packet, form, &whole));
    OverlayFileSystem overlay(real_);
    const std::string name = dir_.Join(NameOf(form));
    ASSERT_OK(WritePacketFile(overlay, name, FileSystem::CreateMode::kMustNotExist, packet, form,
                              nullptr, nullptr, kSmallPieces));
    ASSERT_TRUE(overlay.ChangedBytes(name).has_value());
    EXPECT_TRUE(*overlay.ChangedBytes(name) == whole);
    EXPECT_TRUE(dir_.Entries().empty());
  }
}

// A write that fails after some pieces went out leaves the name as it was
// and no written file behind, and asks for no further piece.
TEST_F(PacketFileTest, AWriteFailingMidwayLeavesTheNameAsItWas) {
  const Packet packet = Varied();
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    const std::string name = dir_.Join(NameOf(form));
    WriteBytes(name, kOldBytes);
    counts_.clear();
    FailAt("Append", 3);
    PacketFileStep step = PacketFileStep::kEncode;
    const Status status = WritePacketFile(fs_, name, FileSystem::CreateMode::kReplace, packet,
                                          form, &step, nullptr, kSmallPieces);
    on_call_ = nullptr;
    EXPECT_EQ(status.message(), "Injected fault");
    EXPECT_EQ(step, PacketFileStep::kWrite);
    EXPECT_EQ(Count("Append"), 3);
    EXPECT_EQ(Count("Close"), 0);
    EXPECT_EQ(ReadBytes(name), kOldBytes);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{NameOf(form)});
    std::filesystem::remove(testing::PathOf(name));
  }
}

// The file is created once the first piece is encoded: a refused creation
// has written nothing.
TEST_F(PacketFileTest, ARefusedCreationWritesNothing) {
  const Packet packet = Varied();
  const std::string name = dir_.Join("a.kxd");
  WriteBytes(name, kOldBytes);
  FailAt("NewWritableFile", 1);
  PacketFileStep step = PacketFileStep::kEncode;
  const Status status = WritePacketFile(fs_, name, FileSystem::CreateMode::kReplace, packet,
                                        PacketForm::kBinary, &step, nullptr, kSmallPieces);
  EXPECT_EQ(status.message(), "Injected fault");
  EXPECT_EQ(step, PacketFileStep::kCreate);
  EXPECT_EQ(Count("Append"), 0);
  EXPECT_EQ(ReadBytes(name), kOldBytes);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kxd"});

  // A name that is taken, when the file must be new.
  counts_.clear();
  on_call_ = nullptr;
  const Status taken = WritePacketFile(fs_, name, FileSystem::CreateMode::kMustNotExist, packet,
                                       PacketForm::kBinary, &step, nullptr, kSmallPieces);
  EXPECT_TRUE(taken.IsAlreadyExists()) << taken.message();
  EXPECT_EQ(step, PacketFileStep::kCreate);
  EXPECT_EQ(ReadBytes(name), kOldBytes);
}

// A defect in the metadata fails before any file is created; one in a
// record past the first piece fails with the same reason after the file
// was created, and the written part is removed.
TEST_F(PacketFileTest, AnEncodeFailureKeepsTheNameAndLeavesNothing) {
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    const std::string name = dir_.Join(NameOf(form));
    WriteBytes(name, kOldBytes);

    Packet early = Varied();
    early.fields[0].name = form == PacketForm::kBinary ? "\u540D" : "RowState";
    std::string refused;
    const Status expected_early = EncodePacket(early, form, &refused);
    ASSERT_FALSE(expected_early.ok());
    counts_.clear();
    PacketFileStep step = PacketFileStep::kWrite;
    Status status = WritePacketFile(fs_, name, FileSystem::CreateMode::kReplace, early, form,
                                    &step, nullptr, kSmallPieces);
    EXPECT_EQ(status.message(), expected_early.message());
    EXPECT_EQ(step, PacketFileStep::kEncode);
    EXPECT_EQ(Count("NewWritableFile"), 0);

    Packet late = Varied();
    late.records.Edit(36, [](StoredRecord& r) { r.values[1] = std::string("x"); });
    const Status expected_late = EncodePacket(late, form, &refused);
    ASSERT_FALSE(expected_late.ok());
    counts_.clear();
    step = PacketFileStep::kWrite;
    status = WritePacketFile(fs_, name, FileSystem::CreateMode::kReplace, late, form, &step,
                             nullptr, kSmallPieces);
    EXPECT_EQ(status.code(), expected_late.code());
    EXPECT_EQ(status.message(), expected_late.message());
    EXPECT_EQ(step, PacketFileStep::kEncode);
    EXPECT_EQ(Count("NewWritableFile"), 1);
    EXPECT_GT(Count("Append"), 1);
    EXPECT_EQ(ReadBytes(name), kOldBytes);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{NameOf(form)});
    std::filesystem::remove(testing::PathOf(name));
  }
}

// A stop request made while the pieces go out ends the write with the
// stop's message, before another piece; the name keeps what it held.
TEST_F(PacketFileTest, AStopRequestDuringTheWriteEndsIt) {
  const Packet packet = Varied();
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(NameOf(form));
    const std::string name = dir_.Join(NameOf(form));
    WriteBytes(name, kOldBytes);
    counts_.clear();
    on_call_ = [](std::string_view call, int count) {
      if (call == "Append" && count == 2) RequestStop(2);
    };
    PacketFileStep step = PacketFileStep::kWrite;
    const Status status = WritePacketFile(fs_, name, FileSystem::CreateMode::kReplace, packet,
                                          form, &step, nullptr, kSmallPieces);
    ClearStopRequest();
    on_call_ = nullptr;
    EXPECT_EQ(status.message(), kStoppedOnRequest);
    EXPECT_EQ(step, PacketFileStep::kEncode);
    EXPECT_EQ(Count("Append"), 2);
    EXPECT_EQ(ReadBytes(name), kOldBytes);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{NameOf(form)});
    std::filesystem::remove(testing::PathOf(name));
  }
}

// The check before publishing sees the whole file, and the hash of what was
// written in pieces is the hash of the whole; its refusal keeps the name as
// it was.
TEST_F(PacketFileTest, TheCheckBeforePublishingSeesTheWholeFile) {
  const Packet packet = Varied();
  std::string whole;
  ASSERT_OK(EncodeBinary(packet, &whole));
  const std::string name = dir_.Join("a.kxd");
  WriteBytes(name, kOldBytes);
  uint64_t seen_size = 0;
  uint64_t seen_hash = 0;
  PacketFileStep step = PacketFileStep::kEncode;
  const Status status = WritePacketFile(
      fs_, name, FileSystem::CreateMode::kReplace, packet, PacketForm::kBinary, &step,
      [&](const FileIdentity& written, uint64_t written_hash) {
        seen_size = written.size;
        seen_hash = written_hash;
        return Status::Changed("the name now shows another file");
      },
      kSmallPieces);
  EXPECT_EQ(status.message(), "the name now shows another file");
  EXPECT_EQ(step, PacketFileStep::kWrite);
  EXPECT_EQ(seen_size, whole.size());
  EXPECT_EQ(seen_hash, ContentHash(whole));
  EXPECT_EQ(ReadBytes(name), kOldBytes);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kxd"});
}

}  // namespace
}  // namespace tambrel::packet
