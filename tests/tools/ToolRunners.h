#pragma once

// tambrel-packet for the tests: its commands run in process through
// RunPacketTool, and the built program run as a user runs it, with the
// checks the tests over our fixtures and over the samples suite share.
// For test programs that link tambrel_packet_tool and define
// TAMBREL_PACKET_PROGRAM, the path of the built program.

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketFolderTest.h"
#include "support/Subprocess.h"
#include "support/SystemReasons.h"
#include "support/TempFolder.h"
#include "tools/PacketTool.h"

namespace tambrel::tools::testing {

using ::tambrel::testing::FaultInjectingFileSystem;
using ::tambrel::testing::FolderInTheWayReason;
using ::tambrel::testing::MissingFolderReason;
using ::tambrel::testing::ProgramRun;
using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;
using ::tambrel::testing::WriteBytes;

// --- The commands in process ---------------------------------------------------

// What a run of the commands returned and wrote.
struct ToolRun {
  int exit_code;
  std::string out;
  std::string err;
};

// A test with the real file system and a temporary folder, running the
// commands in process.
class PacketToolTestBase : public ::tambrel::testing::PacketFolderTest {
 protected:
  ToolRun Tool(FileSystem& fs, std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = RunPacketTool(fs, args, out, err);
    return {code, out.str(), err.str()};
  }
  ToolRun Tool(std::vector<std::string> args) { return Tool(fs_, std::move(args)); }

  // The dump of `file`, which must succeed.
  std::string Dump(const std::string& file) {
    const ToolRun run = Tool({"dump", file});
    EXPECT_EQ(run.exit_code, kExitOk) << file << ": " << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
  }

  // `info` and `dump` of `file` succeed, silently on standard error, and
  // print `info` and `dump`.
  void ExpectInfoAndDump(const std::string& file, std::string_view info, std::string_view dump) {
    SCOPED_TRACE(file);
    const ToolRun info_run = Tool({"info", file});
    ASSERT_EQ(info_run.exit_code, kExitOk) << info_run.err;
    EXPECT_EQ(info_run.out, info);
    EXPECT_EQ(info_run.err, "");
    const ToolRun dump_run = Tool({"dump", file});
    ASSERT_EQ(dump_run.exit_code, kExitOk) << dump_run.err;
    EXPECT_EQ(dump_run.out, dump);
    EXPECT_EQ(dump_run.err, "");
  }

  // A binary `in` converted to a binary file is the same bytes.
  void ExpectConvertCopiesEveryByte(const std::string& in) {
    const std::string out = dir_.Join("copy-" + std::filesystem::path(in).filename().string());
    const ToolRun run = Tool({"convert", in, out});
    ASSERT_EQ(run.exit_code, kExitOk) << in << ": " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(out), ReadBytes(in)) << in;
  }

  // `in` converted to the XML form (named `.XmL`: any case counts) and that
  // back to the binary form, named `*as_binary`: each file is in its form,
  // and both dump as `in` does.
  void ConvertThroughXmlAndBack(const std::string& in, std::string* as_binary) {
    SCOPED_TRACE(in);
    const std::string name = std::filesystem::path(in).filename().string();
    const std::string as_xml = dir_.Join(name + ".XmL");
    *as_binary = dir_.Join(name + ".bin");
    ASSERT_EQ(Tool({"convert", in, as_xml}).exit_code, kExitOk);
    ASSERT_EQ(Tool({"convert", as_xml, *as_binary}).exit_code, kExitOk);
    EXPECT_TRUE(ReadBytes(as_xml).starts_with("<?xml"));
    EXPECT_TRUE(ReadBytes(*as_binary).starts_with("\x96\x19\xE0\xBD"));

    const ToolRun original = Tool({"dump", in});
    ASSERT_EQ(original.exit_code, kExitOk) << original.err;
    EXPECT_EQ(original.err, "");
    EXPECT_EQ(Dump(as_xml), original.out);
    EXPECT_EQ(Dump(*as_binary), original.out);
  }

  // `in` holds what the binary form cannot (names outside Windows-1252): the
  // convert to binary fails saying so and leaves no file.
  void ExpectConvertToBinaryRefused(const std::string& in) {
    const std::string as_binary = dir_.Join("refused.cds");
    const ToolRun run = Tool({"convert", in, as_binary});
    EXPECT_EQ(run.exit_code, kExitFailed);
    EXPECT_TRUE(run.err.starts_with("tambrel-packet: " + as_binary + ": cannot write: "))
        << run.err;
    EXPECT_NE(run.err.find("Windows-1252"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(as_binary));
  }

  // A convert of `in` onto an existing file, onto a folder and into a
  // missing folder fails with the reason and leaves each as it was; where
  // the system has symbolic links, so does a convert onto a link to nowhere.
  void ExpectConvertFailuresLeaveTheTargetAsItWas(const std::string& in) {
    const std::string taken = dir_.Join("taken.xml");
    WriteBytes(taken, "keep me");
    const std::string folder = dir_.Join("folder.cds");
    std::filesystem::create_directory(::tambrel::testing::PathOf(folder));
    WriteBytes(dir_.Join("folder.cds/inside"), "x");
    const std::string missing_folder = dir_.Join("no-such-folder/out.cds");

    struct Case {
      std::string out;
      std::string err;
    };
    const Case cases[] = {
        {taken, "tambrel-packet: " + taken + ": already exists; it is not replaced\n"},
        {folder, "tambrel-packet: " + folder + ": cannot write: " + FolderInTheWayReason() + "\n"},
        {missing_folder,
         "tambrel-packet: " + missing_folder + ": cannot write: " + MissingFolderReason() + "\n"},
    };
    for (const Case& c : cases) {
      const ToolRun run = Tool({"convert", in, c.out});
      EXPECT_EQ(run.exit_code, kExitFailed) << c.out;
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadBytes(taken), "keep me");
    EXPECT_EQ(ReadBytes(dir_.Join("folder.cds/inside")), "x");
    EXPECT_FALSE(std::filesystem::exists(::tambrel::testing::PathOf(missing_folder)));
#ifndef _WIN32
    ExpectConvertRefusesALinkToNowhere(in);
#endif
  }

#ifndef _WIN32
  // A link to nowhere under OUT: following it would create a file elsewhere.
  void ExpectConvertRefusesALinkToNowhere(const std::string& in) {
    const std::string dangling = dir_.Join("dangling.cds");
    const std::string link_target = dir_.Join("made-elsewhere.cds");
    std::filesystem::create_symlink(link_target, dangling);
    const ToolRun run = Tool({"convert", in, dangling});
    EXPECT_EQ(run.exit_code, kExitFailed) << dangling;
    EXPECT_EQ(run.err, "tambrel-packet: " + dangling + ": already exists; it is not replaced\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_target)));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  }
#endif

  // Whichever file call of a convert of `in` fails, the output is either
  // whole or not there at all.
  void ExpectConvertLeavesNoPartialFileWhateverCallFails(const std::string& in) {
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
      } else if (run.exit_code == kExitOk) {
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
};

// --- The built program -----------------------------------------------------------

inline const std::string kPacketProgram = TAMBREL_PACKET_PROGRAM;

// Runs the built program with `args`, its standard output going to
// `out_path` (a file of `dir` unless given) and its standard error to a file
// of `dir`. The exit code is -1 when the program did not exit normally.
inline ProgramRun RunPacketProgram(const TempFolder& dir, const std::vector<std::string>& args,
                                   const std::string& out_path = "") {
  if (out_path.empty()) return ::tambrel::testing::RunProgram(kPacketProgram, args, dir.path());
  const int code = ::tambrel::testing::WaitForProgram(
      ::tambrel::testing::StartProgram(kPacketProgram, args, out_path, dir.Join("stderr")));
  return {code, "", ReadBytes(dir.Join("stderr"))};
}

#ifndef _WIN32
// The dump of `in` to a full device fails with status 1 and says so.
inline void ExpectDumpToAFullDeviceFails(const std::string& in) {
  TempFolder dir;
  const ProgramRun run = RunPacketProgram(dir, {"dump", in}, "/dev/full");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "tambrel-packet: " + in + ": cannot write the output\n");
}
#endif

// A binary `in` converted to a new binary file `out_name` is copied whole,
// silently; a second convert onto it fails with status 1 and leaves it.
inline void ExpectConvertWritesOnceAndThenRefuses(const std::string& in,
                                                  const std::string& out_name) {
  TempFolder dir;
  const std::string out = dir.Join(out_name);
  const ProgramRun first = RunPacketProgram(dir, {"convert", in, out});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(ReadBytes(out), ReadBytes(in));

  WriteBytes(out, "changed");
  const ProgramRun second = RunPacketProgram(dir, {"convert", in, out});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "tambrel-packet: " + out + ": already exists; it is not replaced\n");
  EXPECT_EQ(ReadBytes(out), "changed");
}

}  // namespace tambrel::tools::testing
