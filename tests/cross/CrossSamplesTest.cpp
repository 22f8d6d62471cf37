// Real data packets written by the engine, cleaned by the tambrel-clean of
// both builds: each run gets a copy of the tool beside a Data/ folder whose
// template for one format has the sample's own field definitions, binary
// samples in the binary Tree.kxd, XML samples in the XML lang.xml.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "cross/ToolRun.h"
#include "cross/TwinFolders.h"
#include "packet/PacketCodec.h"
#include "packet/PacketForm.h"
#include "support/PacketAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::cross {
namespace {

using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;
using ::tambrel::testing::WriteBytes;

constexpr int kTreeFormat = 2;
constexpr int kLanguageFormat = 20;

std::vector<std::string> SampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TAMBREL_PACKET_SAMPLES)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".cds" || extension == ".xml") names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `tool` of `system` copied into `folder`, with `template_bytes` as its
// template of `format`; returns the copy's path.
std::string ToolWithTemplate(System system, const TempFolder& folder, int format,
                             const std::string& template_bytes) {
  const std::filesystem::path copy = folder.Join(ToolFileName(system, Tool::kClean));
  std::filesystem::copy_file(ToolPath(system, Tool::kClean), copy);
  std::filesystem::create_directory(folder.Join("Data"));
  WriteBytes(folder.Join("Data/" + std::string(cleaning::FindFormat(format)->template_file)),
             template_bytes);
  return copy.string();
}

// Cleans the sample `name` (`original`, decoded as `sample`) on both systems
// with a template holding `fields`, and checks that both end alike and leave
// the same files. A clean that `succeeds` leaves the backup and a cleaned
// file with every record the sample shows; one that does not leaves the
// sample as it was and no backup.
void ExpectSameClean(const std::string& name, const std::string& original,
                     const packet::Packet& sample, const std::vector<packet::FieldDef>& fields,
                     bool succeeds) {
  packet::Packet shape;
  shape.fields = fields;
  const bool xml = sample.form == packet::PacketForm::kXml;
  const int format = xml ? kLanguageFormat : kTreeFormat;
  const std::string template_bytes =
      xml ? ::tambrel::testing::EncodedXml(shape) : ::tambrel::testing::EncodedBinary(shape);
  TempFolder linux_tool, windows_tool;
  const std::string linux_program =
      ToolWithTemplate(System::kLinux, linux_tool, format, template_bytes);
  const std::string windows_program =
      ToolWithTemplate(System::kWindows, windows_tool, format, template_bytes);

  TwinFolders folders;
  folders.Write(name, original);
  const ToolRun run =
      folders.RunOnBoth(linux_program, windows_program, {"--format", std::to_string(format), name});
  if (!succeeds) {
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(name + ": Atenção! Não foi possivel limpar o arquivo"))
        << run.err;
    EXPECT_EQ(folders.Contents(System::kLinux), (FolderContents{{name, original}}));
    return;
  }
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, name + ": Limpeza concluida!\n");
  for (const System system : {System::kLinux, System::kWindows}) {
    EXPECT_EQ(ReadBytes(folders.Join(system, name + ".bkp")), original) << SystemName(system);
  }
  packet::Packet cleaned;
  const packet::DecodeResult decoded =
      packet::DecodePacket(ReadBytes(folders.Join(System::kLinux, name)), &cleaned);
  ASSERT_TRUE(decoded.ok) << decoded.Describe();
  EXPECT_EQ(packet::VisibleRecords(cleaned).size(), packet::VisibleRecords(sample).size());
}

class CrossSamplesTest : public ::testing::TestWithParam<std::string> {};

// With the sample's own definitions a read-only field (an auto-increment)
// refuses the copied values, so such a clean fails and puts the file back;
// with the same fields made writable every sample cleans.
TEST_P(CrossSamplesTest, CleansAlikeWithItsOwnAndWithWritableFields) {
  const std::string name = GetParam();
  const std::string original = ReadBytes(std::string(TAMBREL_PACKET_SAMPLES) + "/" + name);
  packet::Packet sample;
  const packet::DecodeResult decoded = packet::DecodePacket(original, &sample);
  ASSERT_TRUE(decoded.ok) << decoded.Describe();

  std::vector<packet::FieldDef> writable = sample.fields;
  for (packet::FieldDef& field : writable) field.attributes &= ~packet::kAttrReadOnly;
  const bool has_read_only = std::any_of(sample.fields.begin(), sample.fields.end(),
                                         [](const packet::FieldDef& f) { return f.read_only(); });
  {
    SCOPED_TRACE("its own fields");
    ExpectSameClean(name, original, sample, sample.fields, !has_read_only);
  }
  if (has_read_only) {
    SCOPED_TRACE("writable fields");
    ExpectSameClean(name, original, sample, writable, true);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySample, CrossSamplesTest, ::testing::ValuesIn(SampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tambrel::cross
