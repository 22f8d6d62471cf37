/*
 * Runs the packet tool's commands in process through the fixture's Tool() and checks the exit code
 * and the exact split between standard output and standard error. Bad command lines must give the
 * usage exit code, while files that cannot be read, dumped or converted give the failure code.
 * Inputs are written into the fixture's temporary folder, except one binary sample from the test
 * data. The convert tests also look on disk, since a refused conversion must leave no output file.
 */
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
  // "INFO" is here because command names match only in lower case, and the last two rows because
  // --help and --version must stand alone.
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
    // The empty command line has no first argument, and front() on an empty vector is undefined,
    // so it gets a label of its own.
    const std::string shown = args.empty() ? "(none)" : args.front();
    EXPECT_EQ(run.exit_code, kExitUsage) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: ")) << run.err;
    // The usage line closes the error text here, whereas the help text opens with it and goes to
    // standard output.
    EXPECT_TRUE(run.err.ends_with(kUsageLine)) << run.err;
  }
}

TEST_F(PacketToolTest, UnreadableFilesFailWithTheirReason) {
  const std::string missing = dir_.Join("missing.cds");
  WriteBytes(dir_.Join("empty.cds"), "");
  WriteBytes(dir_.Join("text.cds"), "Id;Name\n1;x\n");
  std::filesystem::create_directory(dir_.Join("folder.cds"));
  // The length is given because the last byte is a NUL: built from the bare literal, the string
  // would stop after five bytes. The first four are the ones a converted binary file is expected
  // to start with, so the file looks like a packet that breaks off.
  WriteBytes(dir_.Join("cut.cds"), std::string("\x96\x19\xE0\xBD\x01\x00", 6));

  struct Case {
    std::string name;
    // Compared as a prefix of the message after the program name. The folder and cut-off cases end
    // at ": ", so for them only the path is pinned and the wording after it is free.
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
      // The first newline must also be the last character. Empty text would pass, as npos equals
      // size() - 1 wrapped around, so the prefix check above is what rules it out.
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
  // Parts is the second field and shows number 1, so numbering starts at 0; its inner field has no
  // number and is named by its dotted path. The leading newline ties the match to the start of a
  // row.
  EXPECT_NE(info.out.find("\n  1    Parts    nested  -     -         -\n"
                          "  -    Parts.A  i4      4     -         -\n"),
            std::string::npos)
      << info.out;

  // The only row gives no value for Parts, yet the dump is refused, and before anything reaches
  // standard output.
  const ToolRun dump = Tool({"dump", file});
  EXPECT_EQ(dump.exit_code, kExitFailed);
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(dump.err, "tambrel-packet: " + file +
                          ": field Parts is a nested table, whose values cannot be dumped\n");
}

// A binary file its XML form cannot carry whole (a null stored with flag 1,
// a packed decimal with 00 00 after its digits) is not converted to XML:
// each reason is told and nothing is written; --allow-loss writes it, the
// reasons told as warnings.
TEST_F(PacketToolTest, ConvertToXmlRefusesWhatTheXmlFormCannotCarry) {
  const std::string in = std::string(TAMBREL_TEST_DATA) + "/binary/fixed-packed.cds";
  const std::string out = dir_.Join("precos.xml");
  const std::vector<std::string> reasons = {
      "1 null stored with null flag 1: the XML form has one null, which the binary form stores "
      "with flag 2",
      "1 fixed-point value with 00 00 after the digits (field 'Preco'): read back from XML, a "
      "value is written with its precision and places there"};
  // Both texts name the output file, not the input, and keep the order of the reasons; only the
  // "warning: " part differs.
  std::string told, warned;
  for (const std::string& reason : reasons) {
    told += "tambrel-packet: " + out + ": lost in XML: " + reason + "\n";
    warned += "tambrel-packet: " + out + ": warning: lost in XML: " + reason + "\n";
  }
  const ToolRun refused = Tool({"convert", in, out});
  EXPECT_EQ(refused.exit_code, kExitFailed);
  EXPECT_EQ(refused.err, told + "tambrel-packet: " + out +
                             ": not written; --allow-loss writes it as the engine would\n");
  // Must be checked before the next convert, which writes to the same path and would be refused if
  // a file already stood there.
  EXPECT_FALSE(std::filesystem::exists(out));

  const ToolRun allowed = Tool({"convert", "--allow-loss", in, out});
  EXPECT_EQ(allowed.exit_code, kExitOk) << allowed.err;
  EXPECT_EQ(allowed.err, warned);
  EXPECT_TRUE(std::filesystem::exists(out));
  // Into the binary form nothing is lost, and nothing is said.
  const ToolRun binary = Tool({"convert", in, dir_.Join("precos.cds")});
  EXPECT_EQ(binary.exit_code, kExitOk);
  EXPECT_EQ(binary.err, "");
}

TEST_F(PacketToolTest, ConvertOfABadInputWritesNothing) {
  WriteBytes(dir_.Join("bad.cds"), "not a packet");
  // missing.cds is never created, so both an unparsable and an absent input are covered. The
  // message must name the input, and both runs can share one output path because neither may
  // create it.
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
