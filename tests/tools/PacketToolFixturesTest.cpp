// tambrel-packet over the packets of tests/data/engine/, which hold what the
// dataset engine writes: a change log that reorders the rows shown, dates,
// date-times and money, Windows-1252 text, both XML variants.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "tools/PacketTool.h"
#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;
using testing::TempFolder;
using testing::ToolRun;

const std::string kFixtures = std::string(TAMBREL_TEST_DATA) + "/engine/";

constexpr const char* kBinaryFixtures[] = {"change-log.cds", "text-1252.cds", "dates-money.cds",
                                           "no-records.cds"};

class PacketToolFixturesTest : public testing::PacketToolTestBase {};

// Nine stored versions; the dataset shows four rows, each at the place of its
// row's first version (Codigo 1, 3, 4, 5), not in stored order (3, 1, 5, 4).
TEST_F(PacketToolFixturesTest, InfoAndDumpFollowTheChangeLog) {
  ExpectInfoAndDump(kFixtures + "change-log.cds",
                    "Form: binary\n"
                    "Fields: 3 (3 with a position)\n"
                    "  Pos  Name    Kind    Size  Decimals  Attributes\n"
                    "  0    Codigo  i4      4     -         readonly autoinc\n"
                    "  1    Nome    string  30    -         -\n"
                    "  2    Cidade  string  20    -         -\n"
                    "Stored records: 9\n"
                    "Visible records: 4\n"
                    "Dataset properties: 2\n"
                    "  CHANGE_LOG: 8 triplets\n"
                    "  AUTOINCVALUE: 7\n",
                    "Codigo,Nome,Cidade\r\n"
                    "1,Ana Maria,Recife\r\n"
                    "3,Carla,Bel\u00E9m\r\n"
                    "4,Davi Lucas,Caruaru\r\n"
                    "5,Elisa,\r\n");
}

// Day numbers 730657 (2001-06-21), 730119 (1999-12-31) and 1 (0001-01-01);
// date-times as day number * 86,400,000 + milliseconds.
TEST_F(PacketToolFixturesTest, InfoAndDumpOfDatesDateTimesAndMoney) {
  ExpectInfoAndDump(kFixtures + "dates-money.cds",
                    "Form: binary\n"
                    "Fields: 4 (4 with a position)\n"
                    "  Pos  Name      Kind      Size  Decimals  Attributes\n"
                    "  0    Numero    i4        4     -         readonly autoinc\n"
                    "  1    Dia       date      4     -         -\n"
                    "  2    Registro  dateTime  8     -         -\n"
                    "  3    Total     money     8     -         -\n"
                    "Stored records: 4\n"
                    "Visible records: 4\n"
                    "Dataset properties: 2\n"
                    "  CHANGE_LOG: 4 triplets\n"
                    "  AUTOINCVALUE: 5\n",
                    "Numero,Dia,Registro,Total\r\n"
                    "1,2001-06-21,2001-06-21T13:45:07.123,45\r\n"
                    "2,1999-12-31,2000-02-29T00:00:00.000,1234.56\r\n"
                    "3,0001-01-01,,-0.01\r\n"
                    "4,,9999-12-31T23:59:59.999,\r\n");
}

// Windows-1252 bytes come out as UTF-8; an empty string and a null both give
// an empty cell.
TEST_F(PacketToolFixturesTest, DumpOfWindows1252Text) {
  EXPECT_EQ(Dump(kFixtures + "text-1252.cds"),
            "Descri\u00E7\u00E3o,Obs\r\n"
            "Ma\u00E7\u00E3,\r\n"
            "P\u00E3o de l\u00F3,\r\n"
            "Caf\u00E9 \u20AC 5,\u0081\r\n"
            ",\r\n"
            ",\r\n");
}

// The plain variant: raw Windows-1252 bytes, character references, a memo
// with a line break and quotes (quoted cells), Id 1, 3, 4 in that order.
TEST_F(PacketToolFixturesTest, DumpOfThePlainXmlVariant) {
  EXPECT_EQ(Dump(kFixtures + "plain-1252.xml"),
            "Id,Titulo,Texto\r\n"
            "1,Ra\u00E7\u00E3o nova,\"\u201Caspas\u201D \u20AC \u0081\r\nfim\"\r\n"
            "3,C:\\jogo\\mapas,\"\tse (a < b && c > d) \"\"ok\"\"\"\r\n"
            "4,,\r\n");
}

TEST_F(PacketToolFixturesTest, InfoShowsFormAndCounts) {
  struct Case {
    const char* file;
    const char* head;    // the first two lines
    const char* counts;  // the last lines, from the stored records on
  };
  const Case cases[] = {
      {"no-records.cds", "Form: binary\nFields: 3 (3 with a position)\n",
       "Stored records: 0\nVisible records: 0\nDataset properties: 0\n"},
      {"text-1252.cds", "Form: binary\nFields: 2 (2 with a position)\n",
       "Stored records: 5\nVisible records: 5\nDataset properties: 1\n  CHANGE_LOG: 5 triplets\n"},
      {"plain-1252.xml", "Form: XML\nFields: 3 (3 with a position)\n",
       "Stored records: 5\nVisible records: 3\nDataset properties: 2\n"
       "  CHANGE_LOG: 6 triplets\n  AUTOINCVALUE: 5\n"},
      {"utf8-japanese.xml", "Form: XML\nFields: 3 (3 with a position)\n",
       "Stored records: 3\nVisible records: 3\nDataset properties: 1\n  CHANGE_LOG: 3 triplets\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolRun run = Tool({"info", kFixtures + c.file});
    ASSERT_EQ(run.exit_code, kExitOk) << run.err;
    EXPECT_TRUE(run.out.starts_with(c.head)) << run.out;
    EXPECT_TRUE(run.out.ends_with(c.counts)) << run.out;
  }
}

TEST_F(PacketToolFixturesTest, ConvertBinaryToBinaryKeepsEveryByte) {
  for (const char* fixture : kBinaryFixtures) ExpectConvertCopiesEveryByte(kFixtures + fixture);
}

// Through the XML form and back: the very bytes the engine wrote.
TEST_F(PacketToolFixturesTest, ConvertBinaryToXmlAndBackKeepsEveryByte) {
  for (const char* fixture : kBinaryFixtures) {
    SCOPED_TRACE(fixture);
    const std::string in = kFixtures + fixture;
    std::string as_binary;
    ASSERT_NO_FATAL_FAILURE(ConvertThroughXmlAndBack(in, &as_binary));
    EXPECT_EQ(ReadBytes(as_binary), ReadBytes(in));
  }
}

// The plain variant through the binary form and back: the dataset shows the
// same rows, and the change log survives.
TEST_F(PacketToolFixturesTest, ConvertPlainXmlToBinaryAndBackKeepsWhatTheDatasetShows) {
  const std::string in = kFixtures + "plain-1252.xml";
  const std::string as_binary = dir_.Join("plain.cds");
  const std::string as_xml = dir_.Join("plain.xml");
  ASSERT_EQ(Tool({"convert", in, as_binary}).exit_code, kExitOk);
  ASSERT_EQ(Tool({"convert", as_binary, as_xml}).exit_code, kExitOk);
  EXPECT_TRUE(ReadBytes(as_binary).starts_with("\x96\x19\xE0\xBD"));
  const std::string shown = Dump(in);
  EXPECT_EQ(Dump(as_binary), shown);
  EXPECT_EQ(Dump(as_xml), shown);
  const ToolRun info = Tool({"info", as_xml});
  EXPECT_TRUE(
      info.out.ends_with("Stored records: 5\nVisible records: 3\nDataset properties: 2\n"
                         "  CHANGE_LOG: 6 triplets\n  AUTOINCVALUE: 5\n"))
      << info.out;
}

// The UTF-8 variant is the writer's own shape, so it converts to XML byte
// for byte; its field names have no Windows-1252 bytes, so the convert to
// binary fails and leaves no file.
TEST_F(PacketToolFixturesTest, ConvertOfTheUtf8XmlVariant) {
  const std::string in = kFixtures + "utf8-japanese.xml";
  const std::string as_xml = dir_.Join("table.xml");
  ASSERT_EQ(Tool({"convert", in, as_xml}).exit_code, kExitOk);
  EXPECT_EQ(ReadBytes(as_xml), ReadBytes(in));

  ExpectConvertToBinaryRefused(in);
}

TEST_F(PacketToolFixturesTest, ConvertFailuresLeaveTheTargetAsItWas) {
  ExpectConvertFailuresLeaveTheTargetAsItWas(kFixtures + "dates-money.cds");
}

// Whichever file call fails, the output is either whole or not there at all.
TEST_F(PacketToolFixturesTest, ConvertLeavesNoPartialFileWhateverCallFails) {
  ExpectConvertLeavesNoPartialFileWhateverCallFails(kFixtures + "change-log.cds");
}

// --- The built program ----------------------------------------------------------

// The CSV reaches standard output byte for byte: CRLF stays CRLF, UTF-8 stays
// UTF-8.
TEST(PacketProgramFixturesTest, DumpWritesCsvBytesToStandardOutput) {
  TempFolder dir;
  const ProgramRun run = testing::RunPacketProgram(dir, {"dump", kFixtures + "utf8-japanese.xml"});
  ASSERT_EQ(run.exit_code, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "\u756A\u53F7,\u540D\u524D,Nota\r\n"
            "1,\u5C71\u7530\u592A\u90CE,\u30C6\u30B9\u30C8\uFF11\r\n"
            "2,\u9234\u6728\u82B1\u5B50,\r\n"
            "3,\u4F50\u85E4,\u30DE\u30C3\u30D7 \u6771\u4EAC\r\n");
}

TEST(PacketProgramFixturesTest, ConvertWritesOnceAndThenRefuses) {
  testing::ExpectConvertWritesOnceAndThenRefuses(kFixtures + "change-log.cds", "clientes.cds");
}

}  // namespace
}  // namespace tambrel::tools
