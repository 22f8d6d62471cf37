#include "tools/PacketTool.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "support/SystemReasons.h"
#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

using testing::ToolRun;
using testing::WriteBytes;

class PacketToolTest : public testing::PacketToolTestBase {};

TEST_F(PacketToolTest, HelpGoesToStandardOutput) {
  const ToolRun run = Tool({"--help"});
  EXPECT_EQ(run.exit_code, kExitOk);
  EXPECT_EQ(run.out, kHelpText);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with(kUsageLine));
}

TEST_F(PacketToolTest, WrongCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"INFO", "x"},
      {"info"},
      {"info", "a", "b"},
      {"dump"},
      {"dump", "a", "b"},
      {"convert"},
      {"convert", "a"},
      {"convert", "a", "b", "c"},
      {"--help", "info"},
      {"--version", "info"},
  };
  for (const auto& args : cases) {
    const ToolRun run = Tool(args);
    const std::string shown = args.empty() ? "(none)" : args.front();
    EXPECT_EQ(run.exit_code, kExitUsage) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with(kUsageLine)) << run.err;
  }
}

TEST_F(PacketToolTest, UnreadableFilesFailWithTheirReason) {
  const std::string missing = dir_.Join("missing.cds");
  WriteBytes(dir_.Join("empty.cds"), "");
  WriteBytes(dir_.Join("text.cds"), "Id;Name\n1;x\n");
  std::filesystem::create_directory(dir_.Join("folder.cds"));
  WriteBytes(dir_.Join("cut.cds"), std::string("\x96\x19\xE0\xBD\x01\x00", 6));

  struct Case {
    std::string name;
    std::string reason;
  } cases[] = {
      {missing, missing + ": " + ::tambrel::testing::MissingFileReason()},
      {dir_.Join("empty.cds"), dir_.Join("empty.cds") + ": empty file"},
      {dir_.Join("text.cds"), dir_.Join("text.cds") + ": not a data packet"},
      {dir_.Join("folder.cds"), dir_.Join("folder.cds") + ": "},
      {dir_.Join("cut.cds"), dir_.Join("cut.cds") + ": "},
  };
  for (const Case& c : cases) {
    for (const char* command : {"info", "dump"}) {
      const ToolRun run = Tool({command, c.name});
      EXPECT_EQ(run.exit_code, kExitFailed) << command << " " << c.name;
      EXPECT_EQ(run.out, "") << command << " " << c.name;
      EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + c.reason)) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
  }
}

TEST_F(PacketToolTest, NestedFieldsShowInInfoAndStopTheDump) {
  const std::string file = dir_.Join("nested.xml");
  WriteBytes(file,
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Id\" "
             "fieldtype=\"i4\"/><FIELD attrname=\"Parts\" fieldtype=\"nested\"><FIELDS><FIELD "
             "attrname=\"A\" fieldtype=\"i4\"/></FIELDS></FIELD></FIELDS></METADATA><ROWDATA><ROW "
             "Id=\"1\"/></ROWDATA></DATAPACKET>");
  const ToolRun info = Tool({"info", file});
  ASSERT_EQ(info.exit_code, kExitOk) << info.err;
  EXPECT_NE(info.out.find("\n  1    Parts    nested  -     -         -\n"
                          "  -    Parts.A  i4      4     -         -\n"),
            std::string::npos)
      << info.out;

  const ToolRun dump = Tool({"dump", file});
  EXPECT_EQ(dump.exit_code, kExitFailed);
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(dump.err, "tambrel-packet: " + file +
                          ": field Parts is a nested table, whose values cannot be dumped\n");
}

TEST_F(PacketToolTest, ConvertOfABadInputWritesNothing) {
  WriteBytes(dir_.Join("bad.cds"), "not a packet");
  for (const std::string& in : {dir_.Join("bad.cds"), dir_.Join("missing.cds")}) {
    const std::string out = dir_.Join("out.cds");
    const ToolRun run = Tool({"convert", in, out});
    EXPECT_EQ(run.exit_code, kExitFailed) << in;
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + in + ": ")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << in;
  }
}

}  // namespace
}  // namespace tambrel::tools
