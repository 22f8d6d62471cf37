// tambrel-packet identify: the formats ranked by their templates' fields
// against a file's, and a rehearsed clean with each.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "packet/PacketCodec.h"
#include "support/StatusAssertions.h"
#include "support/TreeFiles.h"
#include "support/VariedRecords.h"
#include "tools/FormatIdentification.h"
#include "tools/ToolRunners.h"
#include "tools/ToolTestPackets.h"

namespace tambrel::tools {
namespace {

using packet::FieldKind;
using testing::ToolRun;
using packet::Packet;

class PacketIdentifyTest : public testing::PacketToolTestBase {
 protected:
  Packet Shipped(int format) { return ::tambrel::testing::ShippedTemplate(fs_, format); }
  std::string Save(const std::string& name, const Packet& packet) {
    const std::string file = dir_.Join(name);
    EXPECT_OK(packet::SavePacketFile(fs_, file, packet));
    return file;
  }
  const dataset::TextForms forms_{dataset::FormatSettings()};
};

TEST_F(PacketIdentifyTest, AFileShapedLikeEachTemplateRanksItsFormatFirstAndExact) {
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    SCOPED_TRACE(format);
    const std::string file =
        Save(std::to_string(format) + "-" + std::string(cleaning::FindFormat(format)->template_file),
             ::tambrel::testing::VariedPacket(Shipped(format), 6, 2));
    Packet loaded;
    std::vector<FormatMatch> ranking;
    ASSERT_OK(IdentifyFormat(fs_, forms_, file, &ranking, &loaded));
    ASSERT_EQ(ranking.size(), static_cast<size_t>(cleaning::kFormatCount));
    EXPECT_EQ(ranking[0].format, format);
    EXPECT_TRUE(ranking[0].exact);
    EXPECT_FALSE(ranking[1].exact);  // no two shipped templates share their fields
    ASSERT_TRUE(ranking[0].rehearsal.has_value());
    EXPECT_EQ(ranking[0].rehearsal->outcome.result, cleaning::CleanResult::kCleaned);
    for (size_t i = 1; i < ranking.size(); ++i) EXPECT_GE(ranking[i - 1].score, ranking[i].score);

    const ToolRun run = Tool({"identify", file});
    EXPECT_EQ(run.exit_code, kExitOk) << run.err;
    EXPECT_NE(run.out.find("\n   1. " + FormatLabel(format) + ": exact; a clean would succeed\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\na clean would succeed with: " + FormatLabel(format)),
              std::string::npos);
    // Varied records do not fit every other shape: some cleans would fail.
    EXPECT_NE(run.out.find("; a clean would fail at record 1, field "), std::string::npos);
    EXPECT_EQ(dir_.Entries().size(), 1u) << "a rehearsal left a file behind";
    std::filesystem::remove(file);
  }
}

TEST_F(PacketIdentifyTest, AFileOfNoTemplateShapeHasNoExactMatch) {
  // More fields than any template has, each holding a value: every clean
  // fails on the first record.
  Packet odd;
  std::vector<packet::Value> values;
  for (int i = 0; i < 13; ++i) {
    odd.fields.push_back(testing::Field("Flag" + std::to_string(i), FieldKind::kBoolean));
    values.emplace_back(true);
  }
  packet::AppendInsertedValues(odd, values);
  const std::string file = Save("odd.kxd", odd);
  const ToolRun run = Tool({"identify", file});
  EXPECT_EQ(run.exit_code, kExitOk);
  EXPECT_TRUE(run.out.starts_with(file + ": 13 fields, 1 records; the formats from the best fit:\n"));
  EXPECT_EQ(run.out.find(": exact"), std::string::npos);
  EXPECT_NE(run.out.find("0 of 13 positions match"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("\na clean would succeed with: no format\n")) << run.out;
}

TEST_F(PacketIdentifyTest, TwoTemplatesOfTheSameFieldsBothMatchExactly) {
  ::tambrel::testing::TempFolder program;
  std::filesystem::create_directories(program.Join("Data"));
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    const std::string name(cleaning::FindFormat(format)->template_file);
    ASSERT_OK(packet::SavePacketFile(fs_, program.Join("Data/" + name),
                                     format == 14 ? Shipped(17) : Shipped(format)));
  }
  ::tambrel::testing::FaultInjectingFileSystem twins(fs_);
  twins.SetExecutablePath(program.Join("tambrel-packet"));
  const std::string file = Save("camera.kxd", ::tambrel::testing::VariedPacket(Shipped(17), 3, 0));
  const ToolRun run = Tool(twins, {"identify", file});
  EXPECT_EQ(run.exit_code, kExitOk);
  EXPECT_NE(run.out.find("\n   1. 14 " + FormatShortName(14) + ": exact; a clean would succeed\n"
                         "   2. 17 " + FormatShortName(17) + ": exact; a clean would succeed\n"),
            std::string::npos)
      << run.out;
  int chosen = -1;
  const Status refused = ChooseFormat(twins, file, &chosen);
  EXPECT_EQ(refused.code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(refused.message(), "2 formats match its fields: 14 " + FormatShortName(14) + ", 17 " +
                                   FormatShortName(17) + "; choose one with --format");
  EXPECT_EQ(chosen, -1);
}

TEST_F(PacketIdentifyTest, AnUnreadableFileOrTemplateIsTold) {
  const ToolRun missing = Tool({"identify", dir_.Join("none.kxd")});
  EXPECT_EQ(missing.exit_code, kExitFailed);
  EXPECT_TRUE(missing.err.starts_with("tambrel-packet: " + dir_.Join("none.kxd") + ": "));
  EXPECT_EQ(Tool({"identify"}).exit_code, kExitUsage);

  // A template folder with one broken template: it ranks last, with why.
  ::tambrel::testing::TempFolder program;
  std::filesystem::create_directories(program.Join("Data"));
  for (int format = 0; format < cleaning::kFormatCount; ++format) {
    const std::string path = program.Join("Data/" + std::string(cleaning::FindFormat(format)->template_file));
    if (format == 3) {
      ::tambrel::testing::WriteBytes(path, "broken");
    } else {
      ASSERT_OK(packet::SavePacketFile(fs_, path, Shipped(format)));
    }
  }
  ::tambrel::testing::FaultInjectingFileSystem broken(fs_);
  broken.SetExecutablePath(program.Join("tambrel-packet"));
  const std::string file = Save("sky.kxd", Shipped(5));
  Packet loaded;
  std::vector<FormatMatch> ranking;
  ASSERT_OK(IdentifyFormat(broken, forms_, file, &ranking, &loaded));
  EXPECT_EQ(ranking.back().format, 3);
  EXPECT_FALSE(ranking.back().failure.empty());
  EXPECT_TRUE(MatchSummary(ranking.back()).starts_with("template unreadable: "));
}

}  // namespace
}  // namespace tambrel::tools
