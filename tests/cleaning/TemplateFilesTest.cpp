#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cleaning/CleanRun.h"
#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "packet/BinaryFormat.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {
namespace {

using packet::FieldKind;
using packet::Packet;
using packet::PacketForm;

// What a shipped template must be: a pristine packet in the form its name
// selects, whose every field can take a value from a clean.
TEST(TemplateFilesTest, EveryTemplateIsAPristinePacketInItsOwnForm) {
  SystemFileSystem fs;
  for (const FormatRow& row : AllFormats()) {
    SCOPED_TRACE(std::string(row.template_file));
    std::string path;
    // The row's index is its distance from the start of the table, which holds only while row is a
    // reference into that storage; looping over copies would break it.
    ASSERT_OK(TemplatePath(fs, static_cast<int>(&row - AllFormats().data()), &path));
    std::string bytes;
    ASSERT_OK(fs.ReadFile(path, &bytes));
    EXPECT_EQ(packet::DetectForm(bytes), packet::FormForFileName(path));

    Packet packet;
    const packet::DecodeResult result = packet::DecodePacket(bytes, &packet);
    ASSERT_DECODED(result);
    EXPECT_TRUE(packet.records.empty());
    EXPECT_TRUE(packet.params.empty());
    EXPECT_GE(packet.fields.size(), 3u);
    EXPECT_LE(packet.fields.size(), 12u);
    EXPECT_EQ(packet::FieldPositions(packet).size(), packet.fields.size());
    for (const packet::FieldDef& field : packet.fields) {
      // A read-only field refuses the values a clean copies in, and the clean then fails and puts
      // the user's file back.
      EXPECT_FALSE(field.read_only() || field.required() || field.hidden()) << field.name;
      EXPECT_NE(field.kind, FieldKind::kUnset) << field.name;
    }
  }
}

TEST(TemplateFilesTest, TogetherTheTemplatesUseEveryValueKind) {
  SystemFileSystem fs;
  // Filled across all templates, so a kind needs to appear in just one of them.
  std::set<FieldKind> seen;
  for (int i = 0; i < kFormatCount; ++i) {
    std::string path;
    ASSERT_OK(TemplatePath(fs, i, &path));
    Packet packet;
    ASSERT_OK(packet::LoadPacketFile(fs, path, &packet)) << path;
    for (const packet::FieldDef& field : packet.fields) seen.insert(field.kind);
  }
  for (FieldKind kind :
       {FieldKind::kInt16, FieldKind::kInt32, FieldKind::kInt64, FieldKind::kUInt16,
        FieldKind::kBoolean, FieldKind::kFloat, FieldKind::kMoney, FieldKind::kFixed,
        FieldKind::kDate, FieldKind::kTime, FieldKind::kDateTime, FieldKind::kString,
        FieldKind::kWideString, FieldKind::kBytes, FieldKind::kBlob, FieldKind::kMemo}) {
    EXPECT_TRUE(seen.count(kind)) << static_cast<int>(kind);
  }
}


// The framings the engine's own files show for the kinds the templates
// use (the binary form's "seen" rows), written out here apart from the
// program's kind table: a template must use them.
struct SeenFraming {
  FieldKind kind;
  uint16_t size;  // 0: the prefix WIDTH needs (1 up to 255, 2 above)
  uint16_t type_word;
};
constexpr SeenFraming kSeen[] = {
    {FieldKind::kInt16, 2, 0x01},     {FieldKind::kInt32, 4, 0x01},
    {FieldKind::kInt64, 8, 0x01},     {FieldKind::kUInt16, 2, 0x02},
    {FieldKind::kFloat, 8, 0x04},     {FieldKind::kMoney, 8, 0x04},
    {FieldKind::kFixed, 12, 0x05},    {FieldKind::kDate, 4, 0x06},
    {FieldKind::kString, 0, 0x49},    {FieldKind::kWideString, 0, 0x4A},
    {FieldKind::kBlob, 4, 0x4B},      {FieldKind::kMemo, 4, 0x4B},
    {FieldKind::kDateTime, 8, 0x08},  {FieldKind::kBoolean, 2, 0x03},
};

TEST(TemplateFilesTest, BinaryTemplatesUseTheEngineLayouts) {
  SystemFileSystem fs;
  for (int i = 0; i < kFormatCount; ++i) {
    std::string path;
    ASSERT_OK(TemplatePath(fs, i, &path));
    SCOPED_TRACE(path);
    std::string bytes;
    ASSERT_OK(fs.ReadFile(path, &bytes));
    if (packet::DetectForm(bytes) != PacketForm::kBinary) continue;
    EXPECT_EQ(packet::ReadLittleEndian(std::string_view(bytes).substr(4, 4)), 1u);
    Packet packet;
    ASSERT_DECODED(packet::DecodePacket(bytes, &packet));
    for (const packet::FieldDef& field : packet.fields) {
      SCOPED_TRACE(field.name);
      const std::optional<int64_t> width = packet::FieldWidth(field);
      if (field.kind == FieldKind::kFixed) {
        ASSERT_TRUE(width.has_value());
        EXPECT_LE(*width, 20);  // the ten bytes of a value's digits
      }
      for (const SeenFraming& seen : kSeen) {
        if (seen.kind != field.kind) continue;
        const uint16_t size = seen.size != 0 ? seen.size : (width.value_or(0) > 255 ? 2 : 1);
        EXPECT_EQ(field.size, size);
        EXPECT_EQ(field.type_word, seen.type_word);
      }
    }
  }
}

// A clean into a shipped template writes its values in those layouts: a
// fixed-point value as a packed decimal (precision 19, 2 places), a wide
// string of WIDTH 120 with a 1-byte prefix counting bytes.
TEST(TemplateFilesTest, ACleanWritesTheEngineLayouts) {
  constexpr int kWeapons = 19;
  ASSERT_EQ(std::string(FindFormat(kWeapons)->template_file), "MainCharWeapons.kxd");
  SystemFileSystem fs;
  std::string template_path;
  ASSERT_OK(TemplatePath(fs, kWeapons, &template_path));
  Packet file;
  ASSERT_OK(packet::LoadPacketFile(fs, template_path, &file));
  std::vector<packet::Value> values(file.fields.size());
  for (size_t i = 0; i < file.fields.size(); ++i) {
    if (file.fields[i].name == "Damage") values[i] = int64_t{1250};  // 12.50
    if (file.fields[i].name == "DisplayName") values[i] = std::string("Espada \u00E1");
  }
  packet::AppendInsertedValues(file, values);
  testing::TempFolder dir;
  const std::string name = dir.Join("weapons.kxd");
  ASSERT_OK(packet::SavePacketFile(fs, name, file));

  const dataset::TextForms forms{dataset::FormatSettings()};
  const CleanRun run = RunClean(fs, forms, kWeapons, name);
  ASSERT_EQ(run.outcome.result, CleanResult::kCleaned) << run.message << " " << run.outcome.reason;
  std::string cleaned;
  ASSERT_OK(fs.ReadFile(name, &cleaned));
  const std::string packed =
      std::string("\x13\x02\x00\x00\x00\x00\x00\x00\x00\x01\x25\x00\x13\x02\x00\x00\x00\x00", 18);
  EXPECT_NE(cleaned.find(packed), std::string::npos);
  // 8 characters, 16 bytes of UTF-16LE after a 1-byte length.
  const std::string wide = std::string("\x10" "E\0s\0p\0a\0d\0a\0 \0\xE1\0", 17);
  EXPECT_NE(cleaned.find(wide), std::string::npos);
}

}  // namespace
}  // namespace tambrel::cleaning
