// The dry run against the clean it foretells: over every shipped template
// filled with varied records, over one file that shows each known loss of
// a clean, and over the ways a clean fails or refuses.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketFixtures.h"
#include "support/PacketFolderTest.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TestPackets.h"
#include "support/TreeFiles.h"
#include "support/VariedRecords.h"
#include "tools/CleanCommandText.h"
#include "tools/DryRunChecks.h"

namespace tambrel::tools {
namespace {

using review::ChangeCause;
using review::CleanFile;
using review::CleanReview;
using review::FieldChanges;
using review::FieldPair;

using cleaning::CleanResult;
using cleaning::TransferPosition;
using packet::FieldKind;
using packet::Packet;
using ::tambrel::testing::Field;
using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithWidth;
using ::tambrel::testing::WriteBytes;
using testing::ExpectDryRunForetellsClean;

class DryRunTest : public ::tambrel::testing::PacketFolderTest {
 protected:
  // Saves `shape` as the template of `format` in the Data folder of
  // `program`, and makes `templates` (over the real file system) find the
  // templates there.
  void UseOwnTemplate(int format, const Packet& shape, const TempFolder& program,
                      ::tambrel::testing::FaultInjectingFileSystem* templates) {
    std::filesystem::create_directories(::tambrel::testing::PathOf(program.Join("Data")));
    ASSERT_OK(packet::SavePacketFile(
        fs_, program.Join("Data") + "/" + std::string(cleaning::FindFormat(format)->template_file),
        shape));
    templates->SetExecutablePath(program.Join("tambrel-clean"));
  }

  // The same forms serve the rehearsal and the real clean, so a difference between their results
  // cannot come from different text settings.
  const dataset::TextForms forms_{dataset::FormatSettings()};
};

// File and template share one shape here, so every position must pair with a field of the same
// name and the clean must succeed. Any changes come from the values alone.
TEST_F(DryRunTest, ForetellsTheCleanOfEveryTemplateFilledWithVariedRecords) {
  size_t formats_with_changes = 0;
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    SCOPED_TRACE(format);
    const std::string name(cleaning::FindFormat(format)->template_file);
    // The format number in front keeps the names distinct within the one folder. Each clean leaves
    // a backup beside its file, and a repeated name would meet that backup and be refused.
    const std::string file =
        Save(std::to_string(format) + "-" + name,
             ::tambrel::testing::VariedPacket(Shipped(format), 40, 10));
    const CleanReview dry = ExpectDryRunForetellsClean(fs_, forms_, dir_, format, file);
    ASSERT_TRUE(dry.cleaned()) << dry.run.message << " " << dry.run.outcome.reason;
    EXPECT_EQ(dry.run.position.records, 40);
    ASSERT_EQ(dry.pairing.size(), packet::FieldPositions(Shipped(format)).size());
    // Both pointers are asserted before use, because a pair may lack one side when file and
    // template have different numbers of positions.
    for (const FieldPair& pair : dry.pairing) {
      ASSERT_NE(pair.file_field, nullptr);
      ASSERT_NE(pair.template_field, nullptr);
      EXPECT_EQ(pair.file_field->name, pair.template_field->name);
    }
    if (dry.changes && !dry.changes->equal()) ++formats_with_changes;
  }
  // Varied records hold floats of 17 digits and text beyond Windows-1252:
  // every template with such a field shows changes.
  EXPECT_GT(formats_with_changes, 0u);
}

// One file whose only record shows every loss a clean is known for, cleaned
// into a template of the same field names (in a template folder of its own).
TEST_F(DryRunTest, NamesEachKnownLossAsTheCleanThenMakesIt) {
  constexpr int kFormat = 0;
  Packet file_shape;
  file_shape.fields = {
      WithWidth(Field("Cut", FieldKind::kString), 40),
      WithWidth(Field("Nul", FieldKind::kString), 40),
      WithWidth(Field("Null", FieldKind::kString), 10),
      WithWidth(Field("Wide", FieldKind::kWideString), 40),
      Field("Float", FieldKind::kFloat),
      Field("Stamp", FieldKind::kDateTime),
      WithDecimals(WithWidth(Field("Fixed", FieldKind::kFixed), 19), 6),
      WithWidth(Field("Same", FieldKind::kString), 20),
  };
  Packet template_shape;
  template_shape.fields = file_shape.fields;
  template_shape.fields[0] = WithWidth(Field("Cut", FieldKind::kString), 5);
  template_shape.fields[3] = WithWidth(Field("Wide", FieldKind::kString), 40);

  const double stamp = ::tambrel::testing::Stamp({2024, 2, 29}, 45296789);  // 12:34:56.789
  Packet file = file_shape;
  packet::AppendInsertedValues(
      file, {std::string("abcdefgh"), std::string("ab\0cd", 5), packet::Value(),
             std::string("日本語 ção"), 0.1 + 0.2, stamp, int64_t{1234567}, std::string("ok")});

  TempFolder program;
  ::tambrel::testing::FaultInjectingFileSystem with_own_templates(fs_);
  ASSERT_NO_FATAL_FAILURE(UseOwnTemplate(kFormat, template_shape, program, &with_own_templates));

  const std::string path = Save("losses.kxm", file);
  const CleanReview dry =
      ExpectDryRunForetellsClean(with_own_templates, forms_, dir_, kFormat, path);
  ASSERT_TRUE(dry.cleaned());
  ASSERT_TRUE(dry.changes.has_value());
  const struct {
    ChangeCause cause;
    std::optional<std::string> before, after;
  } expected[] = {
      {ChangeCause::kCut, "abcdefgh", "abcde"},
      {ChangeCause::kEndedAtNul, std::string("ab\0cd", 5), "ab"},
      {ChangeCause::kNullBecameEmpty, std::nullopt, ""},
      {ChangeCause::kCodePage, "日本語 ção", "??? ção"},
      {ChangeCause::kRoundedTo15Digits, "0.30000000000000004", "0.3"},
      {ChangeCause::kFractionDropped, "2024-02-29T12:34:56.789", "2024-02-29T12:34:56.000"},
      {ChangeCause::kDecimalsRounded, "1.234567", "1.234600"},
  };
  const std::vector<FieldChanges>& fields = dry.changes->fields;
  ASSERT_EQ(fields.size(), 8u);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(fields[i].old_field->name);
    EXPECT_EQ(fields[i].changed, 1u);
    ASSERT_EQ(fields[i].causes.size(), 1u);
    EXPECT_EQ(fields[i].causes[0].cause, expected[i].cause);
    EXPECT_EQ(fields[i].causes[0].first.record, 1u);
    EXPECT_EQ(fields[i].causes[0].first.before, expected[i].before);
    EXPECT_EQ(fields[i].causes[0].first.after, expected[i].after);
  }
  EXPECT_EQ(fields[7].changed, 0u);
  EXPECT_EQ(dry.changes->changed_values(), 7u);
}

TEST_F(DryRunTest, AFailingOrRefusedCleanIsForetoldWithItsMessageRecordAndField) {
  // Records a map could hold, put into files of other shapes.
  Packet map = ::tambrel::testing::VariedPacket(Shipped(0), 5, 0);
  Packet text_in_number = Shipped(0);
  // Turns the field at index 1 into text, so its values must be converted to the template's
  // number. "12" passes in the first record and "largo" fails in the second, giving record 1,
  // field 1 below.
  text_in_number.fields[1] = WithWidth(Field("Largura", FieldKind::kString), 10);
  packet::AppendInsertedValues(text_in_number, {std::string("Fase"), std::string("12"),
                                                packet::Value(), packet::Value()});
  packet::AppendInsertedValues(text_in_number, {std::string("Fase 2"), std::string("largo"),
                                                packet::Value(), packet::Value()});
  text_in_number.records.resize(2);  // the other fields stay null

  const std::string as_language = Save("as-language.kxm", map);
  const std::string wrong_value = Save("wrong-value.kxm", text_in_number);
  const std::string broken = dir_.Join("broken.kxm");
  // The content is found bad only after the file has been moved aside, hence the stage of opening
  // the backup. The clean must then put the file back.
  WriteBytes(broken, "not a packet at all");
  const std::string with_backup = Save("with-backup.kxm", map);
  WriteBytes(with_backup + ".bkp", "an older backup");
  const std::string missing = dir_.Join("missing.kxm");

  // Record and field are -1 when the run ends before copying starts. Refusals leave the stage at
  // not started; failures name the step they reached.
  const struct {
    std::string file;
    int format;
    CleanResult result;
    TransferPosition::Stage stage;
    int record, field;
  } cases[] = {
      // The map's gravity (a float) meets the language table's date.
      {as_language, 20, CleanResult::kFailed, TransferPosition::Stage::kCopying, 0, 5},
      {wrong_value, 0, CleanResult::kFailed, TransferPosition::Stage::kCopying, 1, 1},
      {broken, 0, CleanResult::kFailed, TransferPosition::Stage::kOpeningBackup, -1, -1},
      {with_backup, 0, CleanResult::kRefused, TransferPosition::Stage::kNotStarted, -1, -1},
      {missing, 0, CleanResult::kRefused, TransferPosition::Stage::kNotStarted, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The missing file has no bytes to read, so it gets an empty text that is never compared.
    const std::string before = fs_.FileExists(c.file) ? ReadBytes(c.file) : "";
    const CleanReview dry = ExpectDryRunForetellsClean(fs_, forms_, dir_, c.format, c.file);
    EXPECT_EQ(dry.run.outcome.result, c.result);
    EXPECT_EQ(dry.run.position.stage, c.stage);
    EXPECT_EQ(dry.run.position.record, c.record);
    EXPECT_EQ(dry.run.position.field, c.field);
    if (fs_.FileExists(c.file)) {
      EXPECT_EQ(ReadBytes(c.file), before);
    }
  }
}

// The clean pairs by position: a file whose fields carry each other's names
// keeps every value, each under the other name. The dry run says so for
// each position instead of "nothing changes", and the report after the
// real clean says the same in the past.
TEST_F(DryRunTest, ValuesLandingUnderAnotherNameOrKindAreForetold) {
  constexpr int kSkybox = 5;
  Packet sky = Shipped(kSkybox);
  // Maps each position to its index in the field list, so the edits below still hit the right
  // fields if hidden ones stand between them.
  const std::vector<size_t> positions = packet::FieldPositions(sky);
  // The expected lines name these positions outright. Should the shipped template change, the test
  // stops here rather than failing later with a confusing report.
  ASSERT_EQ(sky.fields[positions[1]].name, "TextureUp");
  ASSERT_EQ(sky.fields[positions[6]].name, "TextureWest");
  ASSERT_EQ(sky.fields[positions[8]].kind, FieldKind::kInt32);
  std::swap(sky.fields[positions[1]].name, sky.fields[positions[6]].name);
  // FogColor as i8 in the file: its values fit the template's i4 unchanged.
  sky.fields[positions[8]] = Field("FogColor", FieldKind::kInt64);
  // Values follow the positions, not the names: "w.png" sits at position 1, now called
  // TextureWest, and so lands in the template's TextureUp.
  packet::AppendInsertedValues(
      sky, {std::string("Ceu"), std::string("w.png"), std::string("d.png"), std::string("n.png"),
            std::string("s.png"), std::string("e.png"), std::string("u.png"), 0.25, int64_t{255}});
  const std::string file = Save("ceu.kxd", sky);

  const CleanReview dry = ExpectDryRunForetellsClean(fs_, forms_, dir_, kSkybox, file);
  ASSERT_TRUE(dry.cleaned());
  const std::vector<std::string> lines = DryRunLines(dry, 0);
  // Six closing lines are compared: the heading, three moved positions, the summary of values and
  // the outcome.
  const std::vector<std::string> changes(lines.end() - 6, lines.end());
  EXPECT_EQ(changes, (std::vector<std::string>{
                         "  changes:",
                         "    position 1: values of TextureWest would go under TextureUp",
                         "    position 6: values of TextureUp would go under TextureWest",
                         "    position 8: values of FogColor (i8) would go under FogColor (i4)",
                         "    no value changes in 1 records",
                         "  outcome: 1 records would be cleaned",
                     }));

  // The real clean, from the file as it was: its report in the past.
  const std::string again = Save("again.kxd", sky);
  // A second copy is needed because the check above really cleaned the first file and left its
  // backup, which would make another clean of it refuse.
  const CleanReview real = CleanFile(fs_, forms_, kSkybox, again, true, nullptr);
  ASSERT_TRUE(real.cleaned());
  EXPECT_EQ(ChangeReportLines(real),
            (std::vector<std::string>{
                "  changes:",
                "    position 1: values of TextureWest now under TextureUp",
                "    position 6: values of TextureUp now under TextureWest",
                "    position 8: values of FogColor (i8) now under FogColor (i4)",
                "    no value changed in 1 records",
            }));
}


// A nested record has one position and no text a field can take: a clean
// into a template of the file's own fields fails at its first value as the
// writing side refuses it, puts the file back, and the dry run foretells
// that, naming the field.
TEST_F(DryRunTest, ANestedRecordFailsItsCleanNamingTheField) {
  constexpr int kFormat = 0;
  const std::string fixture =
      ReadBytes(std::string(TAMBREL_TEST_DATA) + "/binary/nested-record.cds");
  Packet file;
  ASSERT_TRUE(packet::DecodePacket(fixture, &file).ok);
  Packet template_shape;
  template_shape.fields = file.fields;
  template_shape.binary_version = file.binary_version;

  TempFolder program;
  ::tambrel::testing::FaultInjectingFileSystem with_own_templates(fs_);
  ASSERT_NO_FATAL_FAILURE(UseOwnTemplate(kFormat, template_shape, program, &with_own_templates));

  const std::string path = dir_.Join("pessoas.kxm");
  WriteBytes(path, fixture);
  const CleanReview dry = ExpectDryRunForetellsClean(with_own_templates, forms_, dir_, kFormat, path);
  EXPECT_EQ(dry.run.outcome.result, CleanResult::kFailed);
  EXPECT_EQ(dry.run.outcome.reason, "Cannot access field 'Nome' as type String");
  EXPECT_EQ(dry.run.position.stage, TransferPosition::Stage::kCopying);
  EXPECT_EQ(dry.run.position.record, 0);
  EXPECT_EQ(dry.run.position.field, 1);
  EXPECT_NE(review::FailurePlace(dry).find("'Nome' -> 'Nome'"), std::string::npos)
      << review::FailurePlace(dry);
  EXPECT_TRUE(ReadBytes(path) == fixture);
  EXPECT_FALSE(fs_.FileExists(path + ".bkp"));
}

}  // namespace
}  // namespace tambrel::tools
