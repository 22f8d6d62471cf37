/*
 * Runs TClientDataSet against real files in a temporary folder and checks the records it shows,
 * the exact error texts it raises and the bytes left on disk. A test writes a packet, names it
 * with SetFileName, opens it, perhaps inserts and posts, then ends with Close, Discard or
 * destruction and reads the file again. Close and destruction can write the file, so a test that
 * must leave nothing behind calls Discard. Faults come from a FaultInjectingFileSystem around the
 * real one, which picks the failing call by its number, so those tests depend on the order of file
 * calls inside Open and Close.
 */
#include "dataset/ClientDataSet.h"

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "base/StopRequest.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketAssertions.h"
#include "support/PacketFixtures.h"
#include "support/StaleBytes.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TestPackets.h"

namespace tambrel::dataset {
namespace {

using namespace tambrel::packet;

using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// A small packet: Nome string(10), Vidas i2, Ativo boolean; `field_extra`
// goes into Nome's FIELD element.
std::string XmlPacket(std::string_view rows, std::string_view field_extra = "",
                      std::string_view params = "") {
  // The order of these elements gives the field numbers used below: 0 Nome, 1 Vidas, 2 Ativo.
  // `field_extra` is joined straight after a closing quote, so it has to start with a blank.
  return testing::XmlPacket("<FIELD attrname=\"Nome\" fieldtype=\"string\"" +
                                std::string(field_extra) +
                                " WIDTH=\"10\"/><FIELD attrname=\"Vidas\" fieldtype=\"i2\"/>"
                                "<FIELD attrname=\"Ativo\" fieldtype=\"boolean\"/>",
                            rows, params);
}

// The second row leaves out Ativo and the third leaves out Nome, so reading them covers missing
// values as well as a negative number and both booleans.
const std::string kThreeRows =
    "<ROW Nome=\"Ana\" Vidas=\"3\" Ativo=\"TRUE\"/><ROW Nome=\"Bia\" Vidas=\"-2\"/>"
    "<ROW Vidas=\"7\" Ativo=\"FALSE\"/>";

// GoogleTest builds a new fixture for each test, so no test sees another's files. The datasets are
// locals of the test bodies and are destroyed before dir_, while a write at destruction still has
// a folder to go to.
class ClientDataSetTest : public ::testing::Test {
 protected:
  // Returns the message of the EDatabaseError that `action` throws. When nothing is thrown the
  // test fails here and the result is empty, so the caller's comparison usually fails too; an
  // exception of another type passes through.
  std::string Expect(std::function<void()> action) {
    try {
      action();
    } catch (const EDatabaseError& error) {
      return error.what();
    }
    ADD_FAILURE() << "no EDatabaseError";
    return {};
  }

  // The system's text for a name that is taken: "File exists" on Linux;
  // on Windows the text of the language the system runs in, so it is asked.
  std::string FileExistsText() {
#ifdef _WIN32
    // An existing file is created again under kMustNotExist, so the refusal carries the system's
    // own words. The file is removed afterwards to leave the folder as it was.
    WriteBytes(dir_.Join("taken"), "");
    std::unique_ptr<WritableFile> file;
    const Status status =
        real_.NewWritableFile(dir_.Join("taken"), FileSystem::CreateMode::kMustNotExist, &file);
    EXPECT_TRUE(status.IsAlreadyExists());
    std::filesystem::remove(testing::PathOf(dir_.Join("taken")));
    return status.message();
#else
    return "File exists";
#endif
  }

  // Checks made straight through real_ are not counted by a FaultInjectingFileSystem wrapped
  // around it, so they don't shift the call numbers given to FailAt.
  SystemFileSystem real_;
  TextForms forms_{FormatSettings()};
  TempFolder dir_;
};

TEST_F(ClientDataSetTest, OpenShowsTheRecordsAndReadsThemAsText) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(kThreeRows));
  TClientDataSet ds(real_, forms_, "CDSLeitura");
  ds.SetFileName(dir_.Join("a.kxd"));
  ds.Open();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.FieldCount(), 3);
  ds.First();
  std::vector<std::string> seen;
  // RecordCount bounds the loop, so Next runs three times; the third call finds no further record
  // and is what sets Eof.
  for (int r = 0; r < ds.RecordCount(); ++r) {
    for (int i = 0; i < ds.FieldCount(); ++i) seen.push_back(ds.Fields(i).AsString());
    ds.Next();
  }
  EXPECT_TRUE(ds.Eof());
  // Nine texts, row by row. The missing Ativo of Bia and the missing Nome of the third row both
  // read as empty text, and TRUE in the file reads as True.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Ana", "3", "True", "Bia", "-2", "", "", "7", "False"}));
  ds.Next();  // past the end: only marks the end again
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.Fields(0).FieldName(), "Nome");
}

// Bytes read earlier stand in for the file only while the name shows the
// entry they were read from, unchanged; any change and the file is read.
TEST_F(ClientDataSetTest, OpenTakesBytesReadEarlierOnlyFromTheSameUnchangedEntry) {
  const std::string name = dir_.Join("a.kxd");
  const std::string earlier = XmlPacket("<ROW Nome=\"Cedo\" Vidas=\"1\"/>");
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::string shown;  // the first record's name
    int reads;          // of the file, by Open
  };
  const Case cases[] = {
      {"the same entry, unchanged", [] {}, "Cedo", 0},
      {"written again in place", [&] { WriteBytes(name, XmlPacket(kThreeRows)); }, "Ana", 1},
      {"another file under the name",
       [&] {
         WriteBytes(dir_.Join("other.kxd"), XmlPacket(kThreeRows));
         std::filesystem::remove(testing::PathOf(name));
         std::filesystem::rename(testing::PathOf(dir_.Join("other.kxd")), testing::PathOf(name));
       },
       "Ana", 1},
  };
  // Each case starts by restoring the file and taking its identity anew, since the case before may
  // have rewritten or replaced it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(name, earlier);
    FileIdentity read_from;
    ASSERT_OK(real_.Identify(name, &read_from));
    // The same size, so that only the identity tells the bytes apart.
    auto bytes = HoldBytes(XmlPacket("<ROW Nome=\"Cedo\" Vidas=\"1\"/>"));
    // The change falls between taking the identity and Open, which is the gap the identity check
    // has to cover.
    c.meanwhile();
    FaultInjectingFileSystem fs(real_);
    int reads = 0;
    // The comparison adds 1 for a ReadFile call and 0 for any other, so looking at the file's
    // identity is not counted as a read.
    fs.OnEveryCall([&](std::string_view call) { reads += call == "ReadFile"; });
    TClientDataSet ds(fs, forms_, "CDSLeitura");
    ds.SetFileName(name);
    ds.UseBytesRead(bytes, read_from);
    ds.Open();
    ds.First();
    // In the unchanged case the file and the held bytes both say Cedo, so the name alone can't
    // tell which was used; the count of zero reads does. In the other cases the name Ana shows
    // that the file won.
    EXPECT_EQ(ds.Fields(0).AsString(), c.shown);
    EXPECT_EQ(reads, c.reads);
    ds.Discard();
  }
}

// Bytes that say they are no longer as read (a mapping of a file whose
// lease was lost): an XML packet, decoded from them at once, fails to open;
// a binary one reads its records from them later, and says so when asked.
TEST_F(ClientDataSetTest, BytesNoLongerAsReadFailTheOpenOrTheCheckAfter) {
  // The binary form is made from the decoded XML, so both rounds of the loop hold the same three
  // records and differ only in form.
  const std::string xml = XmlPacket(kThreeRows);
  packet::Packet decoded;
  ASSERT_DECODED(packet::DecodePacket(xml, &decoded));
  std::string binary;
  ASSERT_OK(packet::EncodePacket(decoded, packet::PacketForm::kBinary, &binary));
  // The cast gives both pointers one type, which the braced list needs for its element type to be
  // deduced. Comparing addresses then tells which form is in hand.
  for (const std::string* bytes : {&xml, static_cast<const std::string*>(&binary)}) {
    const bool is_xml = bytes == &xml;
    SCOPED_TRACE(is_xml ? "XML" : "binary");
    const std::string name = dir_.Join(is_xml ? "changed.xml" : "changed.kxd");
    WriteBytes(name, *bytes);
    FileIdentity read_from;
    ASSERT_OK(real_.Identify(name, &read_from));
    // Ownership is shared with the dataset, so the test can change the answer of the very bytes
    // the dataset was handed.
    auto held = std::make_shared<const testing::StaleBytes>(*bytes);
    TClientDataSet ds(real_, forms_, "CDSLeitura");
    ds.SetFileName(name);
    ds.UseBytesRead(held, read_from);
    ds.CheckReadBytesStillAsRead();  // closed: nothing is read in place
    // The bytes go stale before Open. Only the XML round opens in this state; the binary round
    // sets the flag back first, so that its open succeeds and the later check is what fails.
    held->SetStillAsRead(false);
    std::string path;
    // The expected messages carry the path as FullPath gives it, not simply the name that was set.
    ASSERT_OK(real_.FullPath(name, &path));
    if (is_xml) {
      EXPECT_EQ(Expect([&] { ds.Open(); }),
                "Cannot open file \"" + path + "\". " + TClientDataSet::kChangedWhileRead);
      EXPECT_FALSE(ds.Active());
      continue;
    }
    held->SetStillAsRead(true);
    ds.Open();
    ds.CheckReadBytesStillAsRead();
    held->SetStillAsRead(false);
    EXPECT_EQ(Expect([&] { ds.CheckReadBytesStillAsRead(); }),
              "Cannot read file \"" + path + "\". " + TClientDataSet::kChangedWhileRead);
    // A failed check only reports: the dataset stays open, and the caller has to end it.
    EXPECT_TRUE(ds.Active());
    ds.Discard();
    ds.CheckReadBytesStillAsRead();  // let go with the data
  }
}

TEST_F(ClientDataSetTest, OpenWithoutAPacketFailsWithTheNamePrefix) {
  WriteBytes(dir_.Join("empty.kxd"), "");
  WriteBytes(dir_.Join("good.kxd"), XmlPacket(kThreeRows));
  std::filesystem::create_directory(dir_.Join("folder"));
  TClientDataSet ds(real_, forms_, "CDSGravacao");
  // An earlier successful open must not stand in for a later one.
  ds.SetFileName(dir_.Join("good.kxd"));
  // This open succeeds and is closed again, so any packet kept from it would wrongly let the opens
  // below succeed.
  ds.Open();
  ds.Close();
  // An empty name, a missing file, a file of no bytes and a folder all give the same message, with
  // the dataset's name in front and no hint of which it was.
  for (const std::string& name :
       {std::string(), dir_.Join("missing.kxd"), dir_.Join("empty.kxd"), dir_.Join("folder")}) {
    ds.SetFileName(name);
    EXPECT_EQ(Expect([&] { ds.Open(); }), "CDSGravacao: Missing data provider or data packet")
        << name;
    EXPECT_FALSE(ds.Active());
  }
  // A failed open must neither create the missing file nor write into the empty one.
  EXPECT_FALSE(real_.FileExists(dir_.Join("missing.kxd")));
  EXPECT_EQ(ReadBytes(dir_.Join("empty.kxd")), "");
}

TEST_F(ClientDataSetTest, OpenReportsUnreadableFilesAndBadPackets) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(kThreeRows));
  FaultInjectingFileSystem fs(real_);
  TClientDataSet ds(fs, forms_, "CDSLeitura");
  ds.SetFileName(dir_.Join("a.kxd"));
  fs.FailAt(2, FaultInjectingFileSystem::Mode::kTransient);  // FileExists, then ReadFile
  EXPECT_EQ(Expect([&] { ds.Open(); }),
            "Cannot open file \"" + dir_.Join("a.kxd") + "\". Injected fault");
  EXPECT_FALSE(ds.Active());
  // A failed open leaves no fields behind, so a caller can't go on to read half-loaded data.
  EXPECT_EQ(ds.FieldCount(), 0);

  WriteBytes(dir_.Join("bad.kxd"), std::string("\x96\x19\xE0\xBD\x01", 5));
  ds.SetFileName(dir_.Join("bad.kxd"));
  const std::string reason = Expect([&] { ds.Open(); });
  // Only the part of the message that gives a position is checked, which leaves the decoder free
  // to word the rest.
  EXPECT_NE(reason.find("at byte"), std::string::npos) << reason;
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ReadBytes(dir_.Join("bad.kxd")), std::string("\x96\x19\xE0\xBD\x01", 5));
}

TEST_F(ClientDataSetTest, OpenOnAnOpenDatasetReloadsNothing) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(kThreeRows));
  TClientDataSet ds(real_, forms_, "CDSLeitura");
  ds.SetFileName(dir_.Join("a.kxd"));
  ds.Open();
  // Both the file's content and the dataset's name change while it is open. Three records after
  // the second Open show that neither was looked at.
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(""));
  ds.SetFileName(dir_.Join("other.kxd"));  // a plain assignment
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 3);
  // The name now points at a file that does not exist, and Close or destruction would write the
  // three records there; Discard prevents that.
  ds.Discard();
}

TEST_F(ClientDataSetTest, ReadingAndMovingLeaveTheFileUntouched) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(kThreeRows));
  FaultInjectingFileSystem fs(real_);
  {
    // The inner block destroys the dataset before the calls are counted, so a write made at
    // destruction would show up in the count.
    TClientDataSet ds(fs, forms_, "CDSLeitura");
    ds.SetFileName(dir_.Join("a.kxd"));
    ds.Open();
    // Five rounds over three records, so fields are also read and Next is called after the end has
    // been reached.
    for (int r = 0; r < 5; ++r) {
      for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).AsString();
      ds.Next();
    }
    ds.First();
    ds.Close();
    ds.Close();  // a closed dataset: nothing
  }
  EXPECT_EQ(fs.calls(), 3);  // exists + read at open, exists at close: no write
  EXPECT_EQ(ReadBytes(dir_.Join("a.kxd")), XmlPacket(kThreeRows));
}

TEST_F(ClientDataSetTest, PostedInsertsAreWrittenAtCloseInTheFormOfTheName) {
  // The extension decides the form written, whatever form was read: both files start as XML. The
  // capitals in out.XML check that case makes no difference.
  for (const char* name : {"out.kxd", "out.XML"}) {
    SCOPED_TRACE(name);
    WriteBytes(dir_.Join(name), XmlPacket("<ROW Nome=\"Velho\" Vidas=\"1\"/>"));
    TClientDataSet ds(real_, forms_, "CDSGravacao");
    ds.SetFileName(dir_.Join(name));
    ds.Open();
    for (const char* nome : {"Um", "Dois"}) {
      ds.Insert();
      EXPECT_EQ(ds.state(), TClientDataSet::State::kInsert);
      ds.Fields(0).SetAsString(nome);
      ds.Fields(1).SetAsString("5");
      ds.Post();
      EXPECT_EQ(ds.state(), TClientDataSet::State::kBrowse);
    }
    ds.Close();

    Packet packet;
    ASSERT_OK(LoadPacketFile(real_, dir_.Join(name), &packet));
    EXPECT_EQ(packet.form, FormForFileName(name));
    ASSERT_EQ(packet.records.size(), 3u);
    EXPECT_EQ(packet.records[1].state, kRowInserted);
    EXPECT_EQ(std::get<std::string>(packet.records[1].values[0]), "Um");
    EXPECT_EQ(std::get<std::string>(packet.records[2].values[0]), "Dois");
    EXPECT_EQ(std::get<int64_t>(packet.records[2].values[1]), 5);
    // Ativo was never set on the inserted record, and it is stored as null, not as False.
    EXPECT_TRUE(IsNull(packet.records[2].values[2]));
    // Each insert adds three numbers, the first being the new record's place counted from 1: 2 and
    // 3, after the one record already in the file.
    EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{2, 0, 4, 3, 0, 4}));
  }
}

TEST_F(ClientDataSetTest, InsertRefusals) {
  // Here the ban comes from the packet's own PARAMS; the second half of the test gets its refusal
  // from the dataset's read-only setting instead.
  WriteBytes(dir_.Join("banned.kxd"), XmlPacket("", "", "<PARAMS DISABLE_INSERTS=\"TRUE\"/>"));
  WriteBytes(dir_.Join("plain.kxd"), XmlPacket(""));
  TClientDataSet ds(real_, forms_, "CDSGravacao");
  ds.SetFileName(dir_.Join("banned.kxd"));
  ds.Open();
  EXPECT_EQ(Expect([&] { ds.Insert(); }), "CDSGravacao: Inserts are not allowed");
  ds.Close();

  ds.SetFileName(dir_.Join("plain.kxd"));
  ds.SetReadOnly(true);
  ds.Open();
  EXPECT_EQ(Expect([&] { ds.Insert(); }), "CDSGravacao: Cannot modify a read-only dataset");
  ds.Close();
  // The refused Insert changed nothing, so Close had nothing to write and the file keeps its
  // bytes.
  EXPECT_EQ(ReadBytes(dir_.Join("plain.kxd")), XmlPacket(""));
}

TEST_F(ClientDataSetTest, FieldAndPostRefusals) {
  // Nome is both required and read-only, so the inserted record can't be given a name and Post is
  // bound to refuse it.
  WriteBytes(dir_.Join("a.kxd"), XmlPacket("", " required=\"true\" readonly=\"true\""));
  TClientDataSet ds(real_, forms_, "CDSGravacao");
  ds.SetFileName(dir_.Join("a.kxd"));
  ds.Open();
  // Valid indexes are 0 to 2, so 3 is the first one past the end. This message has no dataset name
  // in front, unlike the one for the wrong mode.
  EXPECT_EQ(Expect([&] { ds.Fields(3); }), "List index out of bounds (3)");
  EXPECT_EQ(Expect([&] { ds.Fields(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(Expect([&] { ds.Fields(1).SetAsString("1"); }),
            "CDSGravacao: Dataset not in edit or insert mode");
  ds.Insert();
  EXPECT_EQ(Expect([&] { ds.Fields(0).SetAsString("x"); }), "Field 'Nome' cannot be modified");
  // Vidas is an i2, a signed 16-bit number, so 70000 does not fit; the message names the field and
  // both limits.
  EXPECT_EQ(Expect([&] { ds.Fields(1).SetAsString("70000"); }),
            "70000 is not a valid value for field 'Vidas'. The allowed range is -32768 to 32767");
  EXPECT_EQ(Expect([&] { ds.Post(); }), "Field 'Nome' must have a value");
  // A refused Post leaves the dataset in insert mode with the record still pending.
  EXPECT_EQ(ds.state(), TClientDataSet::State::kInsert);
  ds.Close();  // drops the unposted record: nothing changed
  EXPECT_EQ(ReadBytes(dir_.Join("a.kxd")), XmlPacket("", " required=\"true\" readonly=\"true\""));
}

TEST_F(ClientDataSetTest, CloseWritesWhenNoFileStandsUnderTheName) {
  WriteBytes(dir_.Join("a.kxd.bkp"), XmlPacket(kThreeRows));
  TClientDataSet ds(real_, forms_, "CDSLeitura");
  ds.SetFileName(dir_.Join("a.kxd.bkp"));
  ds.Open();
  // The rename frees the name while the dataset is open. Close finds no file there and writes the
  // data out, although nothing in it was changed.
  ASSERT_OK(real_.RenameFile(dir_.Join("a.kxd.bkp"), dir_.Join("a.kxd")));
  ds.Close();
  EXPECT_TRUE(real_.FileExists(dir_.Join("a.kxd.bkp")));  // the freed name comes back
}

// A reading dataset whose existence test errs at close must not rewrite the
// file it read (for a backup, that would replace the user's bytes).
TEST_F(ClientDataSetTest, UnchangedDataNeverReplacesAFile) {
  WriteBytes(dir_.Join("a.kxd.bkp"), XmlPacket(kThreeRows));
  FaultInjectingFileSystem fs(real_);
  TClientDataSet ds(fs, forms_, "CDSLeitura");
  ds.SetFileName(dir_.Join("a.kxd.bkp"));
  ds.Open();
  // calls() counts what has happened so far, so adding 1 picks the next call. Only that one fails:
  // Close goes on as if no file were there, and the create then refuses because the name is taken.
  fs.FailAt(fs.calls() + 1, FaultInjectingFileSystem::Mode::kTransient);  // the existence test
  EXPECT_EQ(Expect([&] { ds.Close(); }),
            "Cannot create file \"" + dir_.Join("a.kxd.bkp") + "\". " + FileExistsText());
  EXPECT_EQ(ReadBytes(dir_.Join("a.kxd.bkp")), XmlPacket(kThreeRows));
}

TEST_F(ClientDataSetTest, CloseThatCannotCreateTheFileKeepsNothing) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(""));
  FaultInjectingFileSystem fs(real_);
  TClientDataSet ds(fs, forms_, "CDSGravacao");
  ds.SetFileName(dir_.Join("a.kxd"));
  ds.Open();
  ds.Insert();
  ds.Fields(1).SetAsString("4");
  ds.Post();
  // With a posted insert Close goes straight to writing, without the existence test an unchanged
  // dataset makes, so its first call is already the create.
  fs.FailAt(fs.calls() + 1, FaultInjectingFileSystem::Mode::kTransient);  // the create
  EXPECT_EQ(Expect([&] { ds.Close(); }),
            "Cannot create file \"" + dir_.Join("a.kxd") + "\". Injected fault");
  // Close ends the dataset even when it throws, and the posted record is lost; a caller that wants
  // to try again has to open and insert anew.
  EXPECT_FALSE(ds.Active());
  ds.Close();  // nothing left to write
  EXPECT_EQ(ReadBytes(dir_.Join("a.kxd")), XmlPacket(""));

  ds.Open();  // starts from the file, not from the failed attempt
  EXPECT_EQ(ds.RecordCount(), 0);
  ds.Discard();
}

TEST_F(ClientDataSetTest, AFailedWriteReportsIt) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(""));
  FaultInjectingFileSystem fs(real_);
  TClientDataSet ds(fs, forms_, "CDSGravacao");
  ds.SetFileName(dir_.Join("a.kxd"));
  ds.Open();
  ds.Insert();
  // No field is required in this packet, so a record with nothing filled in can be posted.
  ds.Post();
  // The create is the first call and is let through, so the fault hits the first append. That is
  // why the message says write where the test above says create.
  fs.FailAt(fs.calls() + 2, FaultInjectingFileSystem::Mode::kTransient);  // the append
  EXPECT_EQ(Expect([&] { ds.Close(); }),
            "Cannot write file \"" + dir_.Join("a.kxd") + "\". Injected fault");
  EXPECT_FALSE(ds.Active());
}

// A dataset of several megabytes is written a piece at a time: a write that
// fails, or a stop request, after the first pieces went out leaves the name
// as it was and no written file beside it.
TEST_F(ClientDataSetTest, ALargeWriteThatEndsMidwayLeavesTheNameAsItWas) {
  Packet large;
  large.fields = {testing::MakeField("Nome", FieldKind::kString, 10),
                  testing::WithSubtype(testing::MakeField("Nota", FieldKind::kMemo), "Text")};
  // Some 2,000 bytes of memo in each of 5,000 records make about 10 million bytes.
  for (int i = 0; i < 5000; ++i) {
    large.records.Append(0, {Value(std::string("n") + std::to_string(i)),
                             Value(std::string(2000, static_cast<char>('a' + i % 26)))});
  }
  const std::string name = dir_.Join("grande.kxd");
  ASSERT_OK(SavePacketFile(real_, name, large));
  const std::string before = ReadBytes(name);
  // More than two pieces are needed: one goes out, the second meets the fault or the stop request,
  // and some must remain that is then not written.
  ASSERT_GT(before.size(), 2 * kEncodedPieceBytes);

  enum class Ending { kWriteFails, kStopRequested, kWritten };
  // kWritten has to come last, because it replaces the file that the other two endings compare
  // with `before`.
  for (const Ending ending : {Ending::kWriteFails, Ending::kStopRequested, Ending::kWritten}) {
    SCOPED_TRACE(static_cast<int>(ending));
    FaultInjectingFileSystem fs(real_);
    int appends = 0;
    fs.OnEveryCall([&](std::string_view call) {
      // The count goes up only for an Append, and only the second one triggers anything; creates
      // and other calls pass by.
      if (call != "Append" || ++appends != 2) return;
      if (ending == Ending::kWriteFails) {
        // This runs before the announced call is counted, so calls() + 1 is the second append
        // itself. Were it the call after, appends would reach 3 and the check below would fail.
        fs.FailAt(fs.calls() + 1, FaultInjectingFileSystem::Mode::kTransient);
      } else if (ending == Ending::kStopRequested) {
        RequestStop(2);
      }
    });
    TClientDataSet ds(fs, forms_, "CDSGravacao");
    ds.SetFileName(name);
    ds.Open();
    ds.Insert();
    ds.Fields(0).SetAsString("novo");
    ds.Post();
    if (ending == Ending::kWritten) {
      ds.Close();
      EXPECT_GT(appends, 2);
      Packet written;
      ASSERT_OK(LoadPacketFile(real_, name, &written));
      EXPECT_EQ(written.records.size(), 5001u);
      EXPECT_EQ(std::get<std::string>(written.records[5000].values[0]), "novo");
    } else {
      const std::string message = Expect([&] { ds.Close(); });
      // The stop request is not tied to this dataset, so it is cleared at once; left standing, it
      // would also end the write of the next round.
      ClearStopRequest();
      EXPECT_EQ(message, ending == Ending::kWriteFails
                             ? "Cannot write file \"" + name + "\". Injected fault"
                             : std::string(kStoppedOnRequest));
      EXPECT_EQ(appends, 2);
      EXPECT_FALSE(ds.Active());
      // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of packet, as
      // EXPECT_EQ would.
      EXPECT_TRUE(ReadBytes(name) == before);
    }
    // The folder holds just the one file after each ending, so no partly written file is left
    // beside it, after a success either.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"grande.kxd"});
  }
}

// Whatever state a failure leaves a dataset in, Discard ends it closed with
// nothing written, now or at destruction.
TEST_F(ClientDataSetTest, DiscardWritesNothingFromAnyState) {
  enum class Reached { kClosed, kOpen, kInsertPartlyFilled, kPostedInsert, kFileGone };
  for (Reached reached : {Reached::kClosed, Reached::kOpen, Reached::kInsertPartlyFilled,
                          Reached::kPostedInsert, Reached::kFileGone}) {
    SCOPED_TRACE(static_cast<int>(reached));
    // Each state gets a folder of its own, so a file deleted or written in one round can't affect
    // the next.
    TempFolder dir;
    const std::string file = dir.Join("a.kxd");
    WriteBytes(file, XmlPacket(kThreeRows));
    FaultInjectingFileSystem fs(real_);
    {
      TClientDataSet ds(fs, forms_, "CDSGravacao");
      ds.SetFileName(file);
      if (reached != Reached::kClosed) ds.Open();
      if (reached == Reached::kInsertPartlyFilled || reached == Reached::kPostedInsert) {
        ds.Insert();
        ds.Fields(0).SetAsString("novo");
      }
      if (reached == Reached::kPostedInsert) ds.Post();
      if (reached == Reached::kFileGone) {
        // Deleted through real_, so the count in fs stays as it was. With the file gone Close
        // would write it anew, which makes this the state where Discard matters even for unchanged
        // data.
        ASSERT_OK(real_.DeleteFile(file));
      }
      const int calls_before = fs.calls();
      ds.Discard();
      EXPECT_FALSE(ds.Active());
      EXPECT_EQ(ds.FieldCount(), 0);
      ds.Close();
      EXPECT_EQ(fs.calls(), calls_before);  // no file function called at all
    }
    // By now the dataset has been destroyed, so these checks also cover destruction after Discard:
    // a deleted file stays gone and an existing one keeps its bytes.
    if (reached == Reached::kFileGone) {
      EXPECT_FALSE(real_.FileExists(file));
    } else {
      EXPECT_EQ(ReadBytes(file), XmlPacket(kThreeRows));
    }
  }
}

TEST_F(ClientDataSetTest, DestroyClosesAnOpenDatasetAsCloseDoes) {
  WriteBytes(dir_.Join("a.kxd"), XmlPacket(""));
  {
    // No Close is called: leaving the block destroys the open dataset, which must write the posted
    // record before the file is loaded below.
    TClientDataSet ds(real_, forms_, "CDSGravacao");
    ds.SetFileName(dir_.Join("a.kxd"));
    ds.Open();
    ds.Insert();
    ds.Fields(0).SetAsString("fim");
    ds.Post();
  }
  Packet packet;
  ASSERT_OK(LoadPacketFile(real_, dir_.Join("a.kxd"), &packet));
  EXPECT_EQ(packet.records.size(), 1u);
}

}  // namespace
}  // namespace tambrel::dataset
