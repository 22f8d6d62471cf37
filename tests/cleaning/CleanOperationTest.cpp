/*
 * Runs whole cleans through the fixture on real files and checks the message shown, the bytes left
 * in the project folder and the name given to the dialog. A test puts a template under a format
 * number, writes the user's file, then calls RunClean. Success leaves the original bytes under the
 * backup name and, under the user's name, the template with the original records added. Failure
 * leaves the user's file as it was and makes no backup. Messages pile up in messages_.shown, so
 * loops clear it before each clean.
 */
#include "cleaning/CleanOperation.h"

#include <map>
#include <optional>

#include "cleaning/CleanFixture.h"
#include "packet/PacketCodec.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"

namespace tambrel::cleaning {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using testing::XmlPacket;
using Rows = std::vector<std::vector<std::string>>;

const std::string kNome = "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>";
const std::string kNivel = "<FIELD attrname=\"Nivel\" fieldtype=\"i4\"/>";
const std::string kPeso = "<FIELD attrname=\"Peso\" fieldtype=\"r8\"/>";
const std::string kFields = kNome + kNivel + kPeso;
// The second row leaves out Nivel and the third Nome and Peso, so nulls are covered. The entity in
// the second row must come out as a plain &.
const std::string kRows =
    "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\" Peso=\"0.1\"/>"
    "<ROW RowState=\"4\" Nome=\"Bia &amp; Cia\" Peso=\"-2.5\"/>"
    "<ROW RowState=\"4\" Nivel=\"-7\"/>";
// Holds one group of three numbers for each row of kRows, starting with the row's number and
// ending with the 4 that its RowState also carries. A row added there needs a group here.
const std::string kParams = "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4 3 0 4\"/>";
// What kRows looks like through AsString. A null reads as empty text, so comparing Rows cannot
// tell a null from an empty string.
const Rows kRowTexts = {{"Ana", "3", "0.1"}, {"Bia & Cia", "", "-2.5"}, {"", "-7", ""}};

class CleanOperationTest : public CleanFixture {
 protected:
  // Every visible record of a dataset file, as the text of each field.
  Rows ReadTexts(const std::string& path) {
    // A dataset of its own, so the check leaves reading_ and writing_ in the state the clean left
    // them.
    dataset::TClientDataSet ds(real_, forms_, "Check");
    ds.SetFileName(path);
    ds.Open();
    Rows rows;
    for (int r = 0; r < ds.RecordCount(); ++r, ds.Next()) {
      rows.emplace_back();
      for (int i = 0; i < ds.FieldCount(); ++i) rows.back().push_back(ds.Fields(i).AsString());
    }
    // The check must end without saving: EveryShippedFormatCleansEndToEnd takes the file's bytes
    // before it calls this and later expects exactly those bytes in the backup.
    ds.Discard();
    return rows;
  }

  // Also requires that no backup exists, so it does not suit a test that puts one there
  // beforehand.
  void ExpectUntouched(const std::string& file, const std::string& bytes) {
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_FALSE(real_.FileExists(BackupName(file)));
  }

  // The cleans of one test share both datasets, so one left open would carry over into the next
  // clean.
  void ExpectDatasetsClosed() {
    EXPECT_FALSE(reading_->Active());
    EXPECT_FALSE(writing_->Active());
  }
};

// The format is tested before the name: -1 with an empty name reports the missing format. A folder
// counts as a file not found. The indexes 22, -2 and 1000 get past both tests and end in the
// general failure message instead.
TEST_F(CleanOperationTest, TheTwoTestsAndABadIndexTouchNothing) {
  // A valid file and a template for format 0 are in place, so a refusal can come only from the
  // format or the name of the case.
  WriteBytes(File("mapa.kxm"), XmlPacket(kFields, kRows, kParams));
  std::filesystem::create_directory(File("pasta"));
  PutTemplate(0, XmlPacket(kFields));
  struct Case {
    int format;
    std::string text;
    ShownMessage message;
  } cases[] = {
      {-1, "", {kNoFormatMessage, "", MessageIcon::kError}},
      {-1, File("mapa.kxm"), {kNoFormatMessage, "", MessageIcon::kError}},
      {0, "", {"Arquivo \"\" não encontrado!", "", MessageIcon::kError}},
      {0, File("pasta"), {NotFoundMessage(File("pasta")), "", MessageIcon::kError}},
      {0, File("falta.kxm"), {NotFoundMessage(File("falta.kxm")), "", MessageIcon::kError}},
#ifndef _WIN32  // Windows drops blanks that end a name: there it names mapa.kxm
      {0, File("mapa.kxm "), {NotFoundMessage(File("mapa.kxm ")), "", MessageIcon::kError}},
#endif
      {22, File("mapa.kxm"), kFailed},
      {-2, File("mapa.kxm"), kFailed},
      {1000, File("mapa.kxm"), kFailed},
  };
  const std::vector<std::string> entries = ProjectEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.text);
    messages_.shown.clear();
    RunClean(c.format, c.text);
    EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{c.message});
    EXPECT_EQ(ProjectEntries(), entries);
    EXPECT_EQ(ReadBytes(File("mapa.kxm")), XmlPacket(kFields, kRows, kParams));
    // The dialog gets no name, not even for a bad index, whereas cleans that fail later, as in
    // FailuresRestoreTheUsersFile, have already set it.
    EXPECT_EQ(dialog_.name, "");
  }
  EXPECT_EQ(NotFoundMessage("x"), "Arquivo \"x\" não encontrado!");
}

// The user's file holds the same XML packet in each case; only its name and the template change.
// The form of the result follows the name, not the source: names ending in .xml, in any mix of
// letter case, give XML, and the others give binary, including the name with no extension.
TEST_F(CleanOperationTest, SuccessfulCleans) {
  struct Case {
    std::string name;            // the user's file, in the project folder
    std::string template_bytes;  // of format 3
    // A text too long for its field is cut and does not fail the clean: with Peso as a string of
    // WIDTH 3, "-2.5" is kept as "-2.".
    Rows expected;               // what the cleaned file shows
    packet::PacketForm form;    // what it is written as
  } cases[] = {
      {"agua.kxd", XmlPacket(kFields), kRowTexts, packet::PacketForm::kBinary},
      {"agua", XmlPacket(kFields), kRowTexts, packet::PacketForm::kBinary},
      {"agua.xml", XmlPacket(kFields), kRowTexts, packet::PacketForm::kXml},
#ifdef _WIN32
      // Names there ignore letter case and take no quotes.
      {"RIO.XmL", XmlPacket(kFields), kRowTexts, packet::PacketForm::kXml},
      {"meu jogo ação 日本.kxd", XmlPacket(kFields), kRowTexts, packet::PacketForm::kBinary},
#else
      {"AGUA.XmL", XmlPacket(kFields), kRowTexts, packet::PacketForm::kXml},
      {"meu \"jogo\" ação.kxd", XmlPacket(kFields), kRowTexts, packet::PacketForm::kBinary},
#endif
      // The template's own records stay, before the inserted ones.
      {"modelo-com-linha.kxd",
       XmlPacket(kFields, "<ROW Nome=\"Modelo\" Nivel=\"1\"/>"),
       {{"Modelo", "1", ""}, kRowTexts[0], kRowTexts[1], kRowTexts[2]},
       packet::PacketForm::kBinary},
      // Extra template fields keep the values of a new record: null.
      {"mais-campos.kxd",
       XmlPacket(kFields + "<FIELD attrname=\"Extra\" fieldtype=\"boolean\"/>"),
       {{"Ana", "3", "0.1", ""}, {"Bia & Cia", "", "-2.5", ""}, {"", "-7", "", ""}},
       packet::PacketForm::kBinary},
      // Fields pair by position: a wider number field takes the texts.
      {"outra-ordem.kxd",
       XmlPacket(kNome + "<FIELD attrname=\"Nivel\" fieldtype=\"r8\"/>" +
                 "<FIELD attrname=\"Peso\" fieldtype=\"string\" WIDTH=\"3\"/>"),
       {{"Ana", "3", "0.1"}, {"Bia & Cia", "", "-2."}, {"", "-7", ""}},
       packet::PacketForm::kBinary},
  };
  // The cases share one folder and their backups stay in it, so each needs a name of its own, or
  // its clean would stop at the backup of an earlier case. On Windows a difference in letter case
  // alone is not enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File(c.name);
    const std::string original = XmlPacket(kFields, kRows, kParams);
    WriteBytes(file, original);
    PutTemplate(3, c.template_bytes);
    messages_.shown.clear();

    RunClean(3, file);

    EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
    EXPECT_EQ(ReadBytes(BackupName(file)), original);  // the backup is never written
    EXPECT_EQ(packet::DetectForm(ReadBytes(file)), c.form);
    EXPECT_EQ(ReadTexts(file), c.expected);
    EXPECT_EQ(dialog_.name, file);
    ExpectDatasetsClosed();
  }
}

TEST_F(CleanOperationTest, AnEmptyBackupLeavesTheTemplateCopyByteForByte) {
  const std::string template_bytes = XmlPacket(kFields, "<ROW Nome=\"Modelo\"/>");
  PutTemplate(5, template_bytes);
  WriteBytes(File("ceu.kxd"), XmlPacket(kFields));
  RunClean(5, File("ceu.kxd"));
  EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
  // With no record to insert, the copy is not encoded again. The template is XML and stays XML
  // here, although a .kxd file that receives records is written as binary.
  EXPECT_EQ(ReadBytes(File("ceu.kxd")), template_bytes);
}

TEST_F(CleanOperationTest, ARelativeNameIsResolvedAgainstTheCurrentFolder) {
  PutTemplate(2, XmlPacket(kFields));
  WriteBytes(File("arvore.kxd"), XmlPacket(kFields, kRows, kParams));
  const std::filesystem::path saved = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before the checks, which
  // use full paths.
  std::filesystem::current_path(project_.path());
  RunClean(2, "arvore.kxd");
  std::filesystem::current_path(saved);
  EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
  // The dialog gets the name as it was typed, not the resolved path.
  EXPECT_EQ(dialog_.name, "arvore.kxd");
  EXPECT_EQ(ReadTexts(File("arvore.kxd")), kRowTexts);
  EXPECT_EQ(ReadBytes(File("arvore.kxd.bkp")), XmlPacket(kFields, kRows, kParams));
}

// The cases fail at different depths, yet all must show the same message and undo the move to the
// backup name. With kNivel twice, the third field is an integer and cannot take the Peso text
// "0.1". With Nivel required, it is the second row that fails, since the first has a value.
TEST_F(CleanOperationTest, FailuresRestoreTheUsersFile) {
  const std::string good = XmlPacket(kFields, kRows, kParams);
  std::string binary;  // the same packet, binary, for the truncation case
  {
    packet::Packet packet;
    ASSERT_DECODED(packet::DecodePacket(good, &packet));
    ASSERT_OK(packet::EncodePacket(packet, packet::PacketForm::kBinary, &binary));
  }
  struct Case {
    const char* what;
    std::string user_bytes;
    // No value and an empty string are different cases: the first leaves no template file at all,
    // the second writes one of zero bytes.
    std::optional<std::string> template_bytes;  // nothing: no template file
  } cases[] = {
      {"template missing", good, std::nullopt},
      {"template is not a packet", good, "not a packet"},
      {"template empty", good, ""},
      {"template with fewer fields", good, XmlPacket(kNome + kNivel)},
      {"a text the field cannot take", good, XmlPacket(kNome + kNivel + kNivel)},
      {"template bans inserts", good, XmlPacket(kFields, "", "<PARAMS DISABLE_INSERTS=\"TRUE\"/>")},
      {"read-only field", good,
       XmlPacket("<FIELD attrname=\"Nome\" fieldtype=\"string\" readonly=\"true\" WIDTH=\"20\"/>" +
                 kNivel + kPeso)},
      {"required field left null", good,
       XmlPacket(kNome + "<FIELD attrname=\"Nivel\" fieldtype=\"i4\" required=\"true\"/>" + kPeso)},
      {"backup is not a packet", "just text", XmlPacket(kFields)},
      {"backup truncated", binary.substr(0, binary.size() - 3), XmlPacket(kFields)},
      {"backup is an empty file", "", XmlPacket(kFields)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One name can serve all the cases because a failed clean leaves no backup. If one were left,
    // the next case would show the backup message instead of kFailed.
    const std::string file = File("objeto.kxd");
    WriteBytes(file, c.user_bytes);
    // Takes away the template of the case before. On the first pass there is none, and remove then
    // returns false without throwing.
    std::filesystem::remove(TemplateFile(8));
    if (c.template_bytes) PutTemplate(8, *c.template_bytes);
    messages_.shown.clear();
    dialog_.name.clear();

    RunClean(8, file);

    EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kFailed});
    ExpectUntouched(file, c.user_bytes);
    EXPECT_EQ(ProjectEntries(), std::vector<std::string>{"objeto.kxd"});
    EXPECT_EQ(dialog_.name, file);
    ExpectDatasetsClosed();
    if (c.template_bytes) {
      // The template is only a source, so a failed clean must not have changed it.
      EXPECT_EQ(ReadBytes(TemplateFile(8)), *c.template_bytes);
    }
  }
}

TEST_F(CleanOperationTest, AnExistingBackupIsNeverReplaced) {
  PutTemplate(0, XmlPacket(kFields));
  WriteBytes(File("fase1.kxm"), XmlPacket(kFields, kRows, kParams));
  WriteBytes(File("fase1.kxm.bkp"), "an older backup");
  RunClean(0, File("fase1.kxm"));
  // The wording is spelled out here, so a change to the text the user sees fails this test.
  const ShownMessage backup_exists{
      "Já existe um backup \"" + File("fase1.kxm.bkp") +
          "\". Remova ou renomeie esse arquivo e tente novamente.",
      "Erro", MessageIcon::kError};
  EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{backup_exists});
  EXPECT_EQ(ReadBytes(File("fase1.kxm")), XmlPacket(kFields, kRows, kParams));
  EXPECT_EQ(ReadBytes(File("fase1.kxm.bkp")), "an older backup");
  EXPECT_EQ(dialog_.name, File("fase1.kxm"));
}

// Nothing of one clean reaches the next: after a failure, a clean of another
// file works, and a later clean whose fresh file vanished fails on its own.
TEST_F(CleanOperationTest, CleansInARowStartFromClosedDatasets) {
  PutTemplate(14, XmlPacket(kNome + kNivel));  // fewer fields: fails
  WriteBytes(File("luz1.kxd"), XmlPacket(kFields, kRows, kParams));
  RunClean(14, File("luz1.kxd"));
  PutTemplate(14, XmlPacket(kFields));
  WriteBytes(File("luz2.kxd"), XmlPacket(kFields, kRows, kParams));
  RunClean(14, File("luz2.kxd"));
  // The messages are not cleared between the two cleans, so the list holds both outcomes in order.
  EXPECT_EQ(messages_.shown, (std::vector<ShownMessage>{kFailed, kDone}));
  ExpectUntouched(File("luz1.kxd"), XmlPacket(kFields, kRows, kParams));
  EXPECT_EQ(ReadTexts(File("luz2.kxd")), kRowTexts);

  // A template the copy cannot read: the writing dataset finds no file.
  std::filesystem::remove(TemplateFile(14));
  // A folder now holds the template's name, so the path exists but cannot be copied as a file.
  std::filesystem::create_directory(TemplateFile(14));
  WriteBytes(File("luz3.kxd"), XmlPacket(kFields, kRows, kParams));
  RunClean(14, File("luz3.kxd"));
  EXPECT_EQ(messages_.shown.back(), kFailed);
  ExpectUntouched(File("luz3.kxd"), XmlPacket(kFields, kRows, kParams));
}

// A small valid file of every format, made from its shipped template with one
// record holding a value in every field, comes out of a clean with the same
// texts.
TEST_F(CleanOperationTest, EveryShippedFormatCleansEndToEnd) {
  // Values near the edges show a lossy conversion: 65535 is the largest 16-bit unsigned number,
  // -2147483648 the smallest 32-bit signed one, and 9007199254740993 is 2^53 + 1, which a double
  // would turn into 9007199254740992. The blob gives its length, 3, because its first byte is zero
  // and would otherwise end the string at once.
  const std::map<packet::FieldKind, std::string> sample = {
      {packet::FieldKind::kString, "Texto ç"},   {packet::FieldKind::kWideString, "Ｎｏ ção"},
      {packet::FieldKind::kInt16, "-12"},        {packet::FieldKind::kUInt16, "65535"},
      {packet::FieldKind::kInt32, "-2147483648"}, {packet::FieldKind::kInt64, "9007199254740993"},
      {packet::FieldKind::kBoolean, "True"},     {packet::FieldKind::kFloat, "0.333333333333333"},
      {packet::FieldKind::kMoney, "45"},         {packet::FieldKind::kFixed, "646.25"},
      {packet::FieldKind::kDate, "2001-06-21"},  {packet::FieldKind::kTime, "23:59:58"},
      {packet::FieldKind::kDateTime, "1999-12-31 12:30:00"},
      {packet::FieldKind::kBytes, "ab"},         {packet::FieldKind::kBlob, std::string("\0\x01\xFF", 3)},
      {packet::FieldKind::kMemo, "linha 1\r\nlinha 2\t fim"},
  };
  for (int format = 0; format < kFormatCount; ++format) {
    SCOPED_TRACE(std::string(FindFormat(format)->template_file));
    PutShippedTemplate(format);
    // Ending in the template's own file name gives each file the extension of its format. The
    // number keeps the names apart even if two formats share a template name.
    const std::string file = File("arquivo-" + std::to_string(format) + "-" +
                                  std::string(FindFormat(format)->template_file));
    // The user's file: the template with one record filled in.
    ASSERT_OK(real_.CopyFile(TemplateFile(format), file));
    {
      dataset::TClientDataSet ds(real_, forms_, "Make");
      ds.SetFileName(file);
      ds.Open();
      ds.Insert();
      for (int i = 0; i < ds.FieldCount(); ++i) {
        auto it = sample.find(ds.Fields(i).DataType());
        // A field kind without a sample value stops the test here, so a format that uses a new
        // kind needs an entry in the map.
        ASSERT_NE(it, sample.end()) << ds.Fields(i).FieldName();
        ds.Fields(i).SetAsString(it->second);
      }
      ds.Post();
      ds.Close();
    }
    const std::string original = ReadBytes(file);
    // Read back from the file and not taken from sample, so a field that stores its text in
    // another shape still compares equal after the clean.
    const Rows expected = ReadTexts(file);
    // Exactly one record also means that the shipped template has none of its own. Those would
    // show up twice after the clean, once from the template copy and once from the backup.
    ASSERT_EQ(expected.size(), 1u);
    messages_.shown.clear();

    RunClean(format, file);

    EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
    EXPECT_EQ(ReadTexts(file), expected);
    EXPECT_EQ(ReadBytes(BackupName(file)), original);
    EXPECT_EQ(packet::DetectForm(ReadBytes(file)), packet::FormForFileName(file));
  }
}

}  // namespace
}  // namespace tambrel::cleaning
