/*
 * Checks the template files that stand beside the test program by reading them through the
 * catalogue's own path lookup. One test judges each template alone, from its raw bytes to its
 * decoded fields; the other pools the field kinds of the whole set. An edited template can
 * therefore pass the first test and still fail the second, if it held the last field of some kind.
 */
#include <set>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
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

}  // namespace
}  // namespace tambrel::cleaning
