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

#include "platform/PosixFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "tools/PacketTool.h"

namespace tambrel::tools {
namespace {

using tambrel::testing::FaultInjectingFileSystem;
using tambrel::testing::ProgramRun;
using tambrel::testing::ReadBytes;
using tambrel::testing::TempFolder;
using tambrel::testing::WriteBytes;

const std::string kProgram = TAMBREL_PACKET_PROGRAM;
const std::string kSamples = TAMBREL_PACKET_SAMPLES;

// --- The commands in process ------------------------------------------------

struct ToolRun {
  int exit_code;
  std::string out;
  std::string err;
};

class PacketToolTest : public ::testing::Test {
 protected:
  ToolRun Tool(FileSystem& fs, std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = RunPacketTool(fs, args, out, err);
    return {code, out.str(), err.str()};
  }
  ToolRun Tool(std::vector<std::string> args) { return Tool(fs_, std::move(args)); }

  PosixFileSystem fs_;
  TempFolder dir_;
};

// Values checked against the file's bytes: day numbers 730657 (2001-06-21)
// and 730613 (2001-05-08), money 45.0 and 965.0 as doubles.
TEST_F(PacketToolTest, InfoAndDumpOfARealBinaryFile) {
  const std::string file = kSamples + "/srhrodric-Vendas.cds";
  const ToolRun info = Tool({"info", file});
  ASSERT_EQ(info.exit_code, kExitOk) << info.err;
  EXPECT_EQ(info.out,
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
            "  AUTOINCVALUE: 10\n");

  const ToolRun dump = Tool({"dump", file});
  ASSERT_EQ(dump.exit_code, kExitOk) << dump.err;
  EXPECT_EQ(dump.out,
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
  EXPECT_EQ(dump.err, "");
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
    const std::string out = dir_.Join(std::string("copy-") + sample);
    const ToolRun run = Tool({"convert", kSamples + "/" + sample, out});
    ASSERT_EQ(run.exit_code, kExitOk) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(out), ReadBytes(kSamples + "/" + sample)) << sample;
  }
}

// Through the XML form and back, the dataset shows the same values.
TEST_F(PacketToolTest, ConvertBetweenFormsKeepsWhatTheDatasetShows) {
  for (const char* sample : {"srhrodric-Clientes.cds", "srhrodric-Vendas.cds",
                             "lenusi80-premios.cds", "bartbk-dados.xml"}) {
    const std::string in = kSamples + "/" + sample;
    const std::string as_xml = dir_.Join(std::string(sample) + ".XmL");
    const std::string as_binary = dir_.Join(std::string(sample) + ".bin");
    ASSERT_EQ(Tool({"convert", in, as_xml}).exit_code, kExitOk) << sample;
    ASSERT_EQ(Tool({"convert", as_xml, as_binary}).exit_code, kExitOk) << sample;
    EXPECT_TRUE(ReadBytes(as_xml).starts_with("<?xml")) << sample;
    EXPECT_TRUE(ReadBytes(as_binary).starts_with("\x96\x19\xE0\xBD")) << sample;

    const ToolRun original = Tool({"dump", in});
    ASSERT_EQ(original.exit_code, kExitOk) << original.err;
    EXPECT_EQ(Tool({"dump", as_xml}).out, original.out) << sample;
    EXPECT_EQ(Tool({"dump", as_binary}).out, original.out) << sample;
    EXPECT_EQ(Tool({"info", as_binary}).out.substr(0, 12), "Form: binary");
  }
}

// A field name of Japanese characters fits the XML form but not the binary
// one: the convert to binary fails and leaves no file.
TEST_F(PacketToolTest, ConvertRefusesWhatTheTargetFormCannotHold) {
  const std::string in = kSamples + "/drtre001-TestTable.xml";
  const std::string as_xml = dir_.Join("table.xml");
  ASSERT_EQ(Tool({"convert", in, as_xml}).exit_code, kExitOk);
  EXPECT_EQ(Tool({"dump", as_xml}).out, Tool({"dump", in}).out);

  const std::string as_binary = dir_.Join("table.cds");
  const ToolRun run = Tool({"convert", in, as_binary});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + as_binary + ": cannot write: ")) << run.err;
  EXPECT_NE(run.err.find("Windows-1252"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(as_binary));
}

TEST_F(PacketToolTest, ConvertNeverReplacesAnExistingFile) {
  const std::string out = dir_.Join("taken.xml");
  WriteBytes(out, "keep me");
  const ToolRun run = Tool({"convert", kSamples + "/srhrodric-Vendas.cds", out});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_EQ(run.err, "tambrel-packet: " + out + ": already exists; it is not replaced\n");
  EXPECT_EQ(ReadBytes(out), "keep me");
}

TEST_F(PacketToolTest, ConvertIntoAMissingFolderFails) {
  const std::string out = dir_.Join("no-such-folder/out.cds");
  const ToolRun run = Tool({"convert", kSamples + "/srhrodric-Vendas.cds", out});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_EQ(run.err, "tambrel-packet: " + out + ": cannot write: No such file or directory\n");
}

// Whichever file call fails, the output is either whole or not there at all.
TEST_F(PacketToolTest, ConvertLeavesNoPartialFileWhateverCallFails) {
  const std::string in = kSamples + "/srhrodric-Clientes.cds";
  const std::string out = dir_.Join("out.xml");
  std::string whole;
  {
    TempFolder reference;
    ASSERT_EQ(Tool({"convert", in, reference.Join("out.xml")}).exit_code, kExitOk);
    whole = ReadBytes(reference.Join("out.xml"));
  }

  int failures = 0;
  bool succeeded = false;
  for (int n = 1; n <= 30 && !succeeded; ++n) {
    FaultInjectingFileSystem faulty(fs_);
    faulty.FailAt(n, FaultInjectingFileSystem::Mode::kTransient);
    const ToolRun run = Tool(faulty, {"convert", in, out});
    if (faulty.faults_fired() == 0) {
      // Past the last call: the plain run.
      EXPECT_EQ(run.exit_code, kExitOk) << run.err;
      EXPECT_EQ(ReadBytes(out), whole);
      succeeded = true;
      break;
    }
    if (run.exit_code == kExitOk) {
      // A failed existence test answers "no file", which lets the write go on.
      EXPECT_EQ(ReadBytes(out), whole) << "call " << n;
    } else {
      ++failures;
      EXPECT_EQ(run.exit_code, kExitFailed) << "call " << n;
      EXPECT_NE(run.err.find("Injected fault"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << "call " << n << ": " << run.err;
    }
    std::filesystem::remove(out);
  }
  EXPECT_TRUE(succeeded);
  // Reading IN, creating, appending, flushing, closing, flushing the folder.
  EXPECT_GE(failures, 6);
}

// Writes half of what it is given, then fails; and cannot delete files.
class HalfWritingFileSystem final : public FileSystem {
 public:
  explicit HalfWritingFileSystem(FileSystem& target) : target_(target) {}

  bool FileExists(const std::string& name) override { return target_.FileExists(name); }
  Status RenameFile(const std::string& from, const std::string& to) override {
    return target_.RenameFile(from, to);
  }
  Status CopyFile(const std::string& from, const std::string& to) override {
    return target_.CopyFile(from, to);
  }
  Status DeleteFile(const std::string&) override { return Status::IOError("Permission denied"); }
  Status ReadFile(const std::string& name, std::string* contents) override {
    return target_.ReadFile(name, contents);
  }
  Status NewWritableFile(const std::string& name, CreateMode mode,
                         std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> real;
    Status status = target_.NewWritableFile(name, mode, &real);
    if (status.ok()) *file = std::make_unique<HalfFile>(std::move(real));
    return status;
  }
  Status SyncFolderOf(const std::string& name) override { return target_.SyncFolderOf(name); }
  Status FullPath(const std::string& name, std::string* path) override {
    return target_.FullPath(name, path);
  }
  Status ExecutablePath(std::string* path) override { return target_.ExecutablePath(path); }

 private:
  class HalfFile final : public WritableFile {
   public:
    explicit HalfFile(std::unique_ptr<WritableFile> real) : real_(std::move(real)) {}
    Status Append(std::string_view data) override {
      Status status = real_->Append(data.substr(0, data.size() / 2));
      return status.ok() ? Status::IOError("No space left on device") : status;
    }
    Status Sync() override { return real_->Sync(); }
    Status Close() override { return real_->Close(); }

   private:
    std::unique_ptr<WritableFile> real_;
  };

  FileSystem& target_;
};

TEST_F(PacketToolTest, ConvertReportsAPartialFileItCannotRemove) {
  const std::string in = kSamples + "/srhrodric-Vendas.cds";
  const std::string out = dir_.Join("out.cds");
  HalfWritingFileSystem half(fs_);
  const ToolRun run = Tool(half, {"convert", in, out});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_EQ(run.err, "tambrel-packet: " + out +
                         ": cannot write: No space left on device; the partial file stays: "
                         "Permission denied\n");
  EXPECT_EQ(ReadBytes(out).size(), ReadBytes(in).size() / 2);
}

TEST_F(PacketToolTest, ConvertOntoAFolderFailsAndKeepsTheFolder) {
  const std::string out = dir_.Join("folder.cds");
  std::filesystem::create_directory(out);
  WriteBytes(out + "/inside", "x");
  const ToolRun run = Tool({"convert", kSamples + "/srhrodric-Vendas.cds", out});
  EXPECT_EQ(run.exit_code, kExitFailed);
  EXPECT_EQ(run.err, "tambrel-packet: " + out + ": cannot write: Is a directory\n");
  EXPECT_EQ(ReadBytes(out + "/inside"), "x");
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

// Runs the program with `args`, its standard output going to `out_path`
// (a file of the temporary folder unless given) and its standard error to a
// file. The exit code is -1 when the program did not exit normally.
ProgramRun Program(const TempFolder& dir, const std::vector<std::string>& args,
                   std::string out_path = "") {
  if (out_path.empty()) return testing::RunProgram(kProgram, args, dir.path());
  const int code = testing::WaitForProgram(
      testing::StartProgram(kProgram, args, out_path, dir.Join("stderr")));
  return {code, "", ReadBytes(dir.Join("stderr"))};
}

// The CSV reaches the file byte for byte: CRLF stays CRLF, UTF-8 stays UTF-8.
TEST(PacketProgramTest, DumpWritesCsvBytesToStandardOutput) {
  TempFolder dir;
  const ProgramRun run = Program(dir, {"dump", kSamples + "/drtre001-TestTable.xml"});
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
  TempFolder dir;
  const ProgramRun run = Program(dir, {"dump", kSamples + "/lenusi80-empresas.cds"}, "/dev/full");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "tambrel-packet: " + kSamples + "/lenusi80-empresas.cds: cannot write the output\n");
}

TEST(PacketProgramTest, ConvertWritesOnceAndThenRefuses) {
  TempFolder dir;
  const std::string in = kSamples + "/lenusi80-empresas.cds";
  const std::string out = dir.Join("empresas.cds");
  const ProgramRun first = Program(dir, {"convert", in, out});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(ReadBytes(out), ReadBytes(in));

  WriteBytes(out, "changed");
  const ProgramRun second = Program(dir, {"convert", in, out});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "tambrel-packet: " + out + ": already exists; it is not replaced\n");
  EXPECT_EQ(ReadBytes(out), "changed");
}

}  // namespace
}  // namespace tambrel::tools
