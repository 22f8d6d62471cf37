// The shipped templates, and the 22 formats filled with varied records: the
// Windows build ships the same template bytes, and its tambrel-clean and
// tambrel-packet convert write the same bytes as the Linux build's.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "cross/ToolRun.h"
#include "cross/TwinFolders.h"
#include "support/VariedRecords.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"

namespace tambrel::cross {
namespace {

using ::tambrel::testing::ReadBytes;

constexpr size_t kRecords = 40;
constexpr size_t kPendingInserts = 6;

TEST(CrossShippedTemplatesTest, BothBuildsShipTheSameTemplateBytes) {
  const FolderContents on_linux = ContentsOf(BinFolder(System::kLinux) + "/Data");
  const FolderContents on_windows = ContentsOf(BinFolder(System::kWindows) + "/Data");
  EXPECT_EQ(on_linux.size(), static_cast<size_t>(cleaning::kFormatCount));
  ExpectSameContents(on_linux, on_windows);
}

// The template of `format` as this build ships it.
packet::Packet ShippedTemplate(int format) {
  SystemFileSystem fs;
  packet::Packet shape;
  const std::string file(cleaning::FindFormat(format)->template_file);
  EXPECT_OK(packet::LoadPacketFile(fs, BinFolder(System::kLinux) + "/Data/" + file, &shape));
  return shape;
}

// A user's file of `format` in both forms, named after its template:
// Tree.kxd gives Tree-binary.kxd and Tree-xml.kxd.
struct UserFiles {
  std::string binary_name, xml_name;
  std::string binary, xml;
};

UserFiles VariedFiles(int format) {
  const packet::Packet packet = ::tambrel::testing::VariedPacket(ShippedTemplate(format), kRecords, kPendingInserts);
  const std::filesystem::path file(cleaning::FindFormat(format)->template_file);
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  return {stem + "-binary" + extension, stem + "-xml" + extension,
          ::tambrel::testing::EncodedBinary(packet), ::tambrel::testing::EncodedXml(packet)};
}

std::string FormatName(const ::testing::TestParamInfo<int>& param) {
  const std::string_view caption = cleaning::FindFormat(param.param)->caption;
  return std::string(caption.substr(0, caption.find(' ')));
}

class CrossCleanTest : public ::testing::TestWithParam<int> {};

TEST_P(CrossCleanTest, BothFormsCleanToTheSameBytes) {
  const int format = GetParam();
  const UserFiles files = VariedFiles(format);
  TwinFolders folders;
  folders.Write(files.binary_name, files.binary);
  folders.Write(files.xml_name, files.xml);

  const ToolRun run = folders.RunOnBoth(
      Tool::kClean, {"--format", std::to_string(format), files.binary_name, files.xml_name});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, files.binary_name + ": Limpeza concluida!\n" + files.xml_name +
                         ": Limpeza concluida!\n");
  EXPECT_EQ(run.err, "");

  for (const System system : {System::kLinux, System::kWindows}) {
    SCOPED_TRACE(SystemName(system));
    EXPECT_EQ(ReadBytes(folders.Join(system, files.binary_name + ".bkp")), files.binary);
    EXPECT_EQ(ReadBytes(folders.Join(system, files.xml_name + ".bkp")), files.xml);
  }
  // What both wrote is a cleaned file holding every record, not a copy.
  for (const std::string& name : {files.binary_name, files.xml_name}) {
    const std::string cleaned = ReadBytes(folders.Join(System::kLinux, name));
    EXPECT_NE(cleaned, files.binary);
    packet::Packet packet;
    const packet::DecodeResult decoded = packet::DecodePacket(cleaned, &packet);
    ASSERT_TRUE(decoded.ok) << name << ": " << decoded.Describe();
    EXPECT_EQ(packet::VisibleRecords(packet).size(), kRecords) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CrossCleanTest, ::testing::Range(0, cleaning::kFormatCount),
                         FormatName);

// Formats whose fields take in every kind the templates use: wide strings,
// money, dates, date-times, memos (Project), fixed bytes (MapIndex),
// fixed-point and blobs (HeightMap), times (Light), and the XML template.
class CrossConvertTest : public ::testing::TestWithParam<int> {};

TEST_P(CrossConvertTest, EachFormConvertsToTheOtherAsTheSameBytes) {
  const UserFiles files = VariedFiles(GetParam());
  TwinFolders folders;
  folders.Write(files.binary_name, files.binary);
  folders.Write(files.xml_name, files.xml);

  const struct {
    std::string in, out;
  } converts[] = {
      {files.binary_name, "from-binary.xml"},
      {files.xml_name, "from-xml.cds"},
  };
  for (const auto& convert : converts) {
    SCOPED_TRACE(convert.in);
    const ToolRun run = folders.RunOnBoth(Tool::kPacket, {"convert", convert.in, convert.out});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string written = ReadBytes(folders.Join(System::kLinux, convert.out));
    packet::Packet packet;
    const packet::DecodeResult decoded = packet::DecodePacket(written, &packet);
    ASSERT_TRUE(decoded.ok) << decoded.Describe();
    EXPECT_EQ(packet.records.size(), kRecords);
  }
}

INSTANTIATE_TEST_SUITE_P(SomeFormats, CrossConvertTest, ::testing::Values(7, 10, 14, 15, 20),
                         FormatName);

}  // namespace
}  // namespace tambrel::cross
