// tambrel-packet over real data packets written by the engine: the files of
// the samples folder (TAMBREL_PACKET_SAMPLES), which lives outside the
// repository. Its commands in process, and the built program as a user runs
// it. Built only when the samples suite is configured.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystemWrapper.h"

#include "support/TempFolder.h"
#include "tools/PacketTool.h"
#include "tools/ToolRunners.h"

namespace tambrel::tools {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunPacketProgram;
using testing::TempFolder;
using testing::ToolRun;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;

// --- The commands in process ------------------------------------------------

class PacketToolTest : public testing::PacketToolTestBase {};

// Values checked against the file's bytes: day numbers 730657 (2001-06-21)
// and 730613 (2001-05-08), money 45.0 and 965.0 as doubles.
TEST_F(PacketToolTest, InfoAndDumpOfARealBinaryFile) {
  ExpectInfoAndDump(kSamples + "/srhrodric-Vendas.cds",
                    "Form: binary\n"
                    "Fields: 4 (4 with a position)\n"
                    "  Pos  Name         Kind   Size  Decimals  Attributes\n"
                    "  0    CodigoVenda  i4     4     -         readonly autoinc\n"
                    "  1    Codigo       i4     4     -         -\n"
                    "  2    DataVenda    date   4     -         -\n"
                    "  3    ValorTotal   money  8     -         -\n"
                    "Stored records: 9\n"
                    "Visible records: 9\n"
                    "Dataset properties: 2\n"
                    "  CHANGE_LOG: 9 triplets\n"
                    "  AUTOINCVALUE: 10\n",
                    "CodigoVenda,Codigo,DataVenda,ValorTotal\r\n"
                    "1,4,2001-06-21,45\r\n"
                    "2,4,2001-06-22,80\r\n"
                    "3,4,2001-06-29,87\r\n"
                    "4,1,2001-08-01,45\r\n"
                    "5,1,2001-08-02,56\r\n"
                    "6,1,2001-05-08,965\r\n"
                    "7,1,2001-08-15,52\r\n"
                    "8,2,2001-08-07,45\r\n"
                    "9,2,2005-06-09,78\r\n");
}

TEST_F(PacketToolTest, InfoOfARealBinaryFileWithChanges) {
  const ToolRun run = Tool({"info", kSamples + "/srhrodric-Clientes.cds"});
  ASSERT_EQ(run.exit_code, kExitOk) << run.err;
  EXPECT_TRUE(run.out.starts_with("Form: binary\nFields: 6 (6 with a position)\n")) << run.out;
  EXPECT_NE(run.out.find("\nStored records: 18\nVisible records: 7\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("readonly autoinc\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  CHANGE_LOG: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  AUTOINCVALUE: "), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(PacketToolTest, InfoOfRealXmlFiles) {
  const ToolRun bart = Tool({"info", kSamples + "/bartbk-dados.xml"});
  ASSERT_EQ(bart.exit_code, kExitOk) << bart.err;
  EXPECT_TRUE(bart.out.starts_with("Form: XML\nFields: 3 (3 with a position)\n")) << bart.out;
  EXPECT_NE(bart.out.find("\nStored records: 34\nVisible records: 4\n"), std::string::npos)
      << bart.out;

  const ToolRun empty = Tool({"info", kSamples + "/luizomartins-Clientes.cds"});
  ASSERT_EQ(empty.exit_code, kExitOk) << empty.err;
  EXPECT_TRUE(empty.out.ends_with("Stored records: 0\nVisible records: 0\nDataset properties: 0\n"))
      << empty.out;
}

// The dataset shows the newest version of each row still there, at its first
// version's place: Id 5, 6, 7, 8.
TEST_F(PacketToolTest, DumpFollowsTheChangeLog) {
  const ToolRun run = Tool({"dump", kSamples + "/bartbk-dados.xml"});
  ASSERT_EQ(run.exit_code, kExitOk) << run.err;
  std::vector<std::string> ids;
  size_t line_start = run.out.find("\r\n") + 2;  // past the header
  while (line_start < run.out.size()) {
    ids.push_back(run.out.substr(line_start, run.out.find(',', line_start) - line_start));
    // Memo text may hold quoted line breaks: find the end of this record.
    bool quoted = false;
    size_t i = line_start;
    for (; i < run.out.size(); ++i) {
      if (run.out[i] == '"') quoted = !quoted;
      if (!quoted && run.out.compare(i, 2, "\r\n") == 0) break;
    }
    line_start = i + 2;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "6", "7", "8"}));
}

TEST_F(PacketToolTest, ConvertBinaryToBinaryKeepsEveryByte) {
  for (const char* sample : {"srhrodric-Clientes.cds", "srhrodric-Vendas.cds",
                             "lenusi80-Validadas.cds", "luizomartins-Clientes.cds"}) {
    ExpectConvertCopiesEveryByte(kSamples + "/" + sample);
  }
}

// Through the XML form and back, the dataset shows the same values.
TEST_F(PacketToolTest, ConvertBetweenFormsKeepsWhatTheDatasetShows) {
  for (const char* sample : {"srhrodric-Clientes.cds", "srhrodric-Vendas.cds",
                             "lenusi80-premios.cds", "bartbk-dados.xml"}) {
    std::string as_binary;
    ASSERT_NO_FATAL_FAILURE(ConvertThroughXmlAndBack(kSamples + "/" + sample, &as_binary));
    EXPECT_EQ(Tool({"info", as_binary}).out.substr(0, 12), "Form: binary") << sample;
  }
}

// A field name of Japanese characters fits the XML form but not the binary
// one: the convert to binary fails and leaves no file.
TEST_F(PacketToolTest, ConvertRefusesWhatTheTargetFormCannotHold) {
  const std::string in = kSamples + "/drtre001-TestTable.xml";
  const std::string as_xml = dir_.Join("table.xml");
  ASSERT_EQ(Tool({"convert", in, as_xml}).exit_code, kExitOk);
  EXPECT_EQ(Tool({"dump", as_xml}).out, Tool({"dump", in}).out);

  ExpectConvertToBinaryRefused(in);
}

TEST_F(PacketToolTest, ConvertFailuresLeaveTheTargetAsItWas) {
  ExpectConvertFailuresLeaveTheTargetAsItWas(kSamples + "/srhrodric-Vendas.cds");
}

// Whichever file call fails, the output is either whole or not there at all.
TEST_F(PacketToolTest, ConvertLeavesNoPartialFileWhateverCallFails) {
  ExpectConvertLeavesNoPartialFileWhateverCallFails(kSamples + "/srhrodric-Clientes.cds");
}

// Writes half of what it is given, then fails; and cannot delete files.
class HalfWritingFileSystem final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  Status DeleteFile(const std::string&) override { return Status::IOError("Permission denied"); }
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> real;
    Status status = target().NewWritableFile(name, options, &real);
    if (status.ok()) *file = std::make_unique<HalfFile>(std::move(real));
    return status;
  }

 private:
  class HalfFile final : public WritableFileWrapper {
   public:
    using WritableFileWrapper::WritableFileWrapper;
    Status Append(std::string_view data) override {
      Status status = target().Append(data.substr(0, data.size() / 2));
      return status.ok() ? Status::IOError("No space left on device") : status;
    }
  };
};

TEST_F(PacketToolTest, AWriteThatFailsHalfWayNeverPutsAPartialFileUnderOut) {
  const std::string in = kSamples + "/srhrodric-Vendas.cds";
  const std::string out = dir_.Join("out.cds");
  HalfWritingFileSystem half(fs_);
  const ToolRun run = Tool(half, {"convert", in, out});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_EQ(run.err, "tambrel-packet: " + out + ": cannot write: No space left on device\n");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

TEST_F(PacketToolTest, OutputThatCannotBeWrittenFails) {
  for (const char* command : {"info", "dump"}) {
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    const std::vector<std::string> args = {command, kSamples + "/srhrodric-Vendas.cds"};
    EXPECT_EQ(RunPacketTool(fs_, args, out, err), kExitFailed) << command;
    EXPECT_NE(err.str().find("cannot write the output"), std::string::npos) << err.str();
  }
}

// --- The built program ------------------------------------------------------

// The CSV reaches the file byte for byte: CRLF stays CRLF, UTF-8 stays UTF-8.
TEST(PacketProgramTest, DumpWritesCsvBytesToStandardOutput) {
  TempFolder dir;
  const ProgramRun run = RunPacketProgram(dir, {"dump", kSamples + "/drtre001-TestTable.xml"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // One header line and three records.
  size_t lines = 0;
  for (size_t at = run.out.find("\r\n"); at != std::string::npos;
       at = run.out.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u) << run.out;
  EXPECT_TRUE(run.out.ends_with("\r\n"));
  EXPECT_EQ(run.out.find("\n\n"), std::string::npos);
}

TEST(PacketProgramTest, DumpToAFullDeviceFails) {
  testing::ExpectDumpToAFullDeviceFails(kSamples + "/lenusi80-empresas.cds");
}

TEST(PacketProgramTest, ConvertWritesOnceAndThenRefuses) {
  testing::ExpectConvertWritesOnceAndThenRefuses(kSamples + "/lenusi80-empresas.cds",
                                                 "empresas.cds");
}

}  // namespace
}  // namespace tambrel::tools
