// Two programs on one name, with a moment of the first clean stretched: the
// first stops between two of its file calls (after it moved the file aside,
// with the template's copy under the name, just before the cleaned file
// takes the name, just before its journal goes) while the built tool runs on
// the same name in each of its modes. The second run touches nothing and
// says the file is being cleaned; the first then ends cleaned, with the data
// whole and nothing of either run left behind.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "cleaning/CleanMessages.h"
#include "cleaning/RecordTransfer.h"
#include "platform/SystemFileSystem.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "support/TreeFiles.h"

namespace tambrel::cleaning {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

// Every entry of `dir` with its bytes; the lock file and a staged file
// being written, which the first run holds open without sharing on
// Windows, by their names alone.
std::map<std::string, std::string> Folder(const TempFolder& dir) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : dir.Entries()) {
    const bool held = name.ends_with(".tambrel-lock") || name.starts_with(".tambrel-");
    entries[name] = held ? "" : ReadBytes(dir.Join(name));
  }
  return entries;
}

bool WaitFor(const std::filesystem::path& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(CleanStretchedTest, ASecondRunInAnyModeTouchesNothingWhileTheFirstIsMidway) {
  SystemFileSystem fs;
  TempFolder dir;
  TempFolder signals;
  TempFolder output;
  const std::string file = dir.Join("floresta.kxd");
  const std::string backup = BackupName(file);
  const std::string original = testing::WriteTreeFile(fs, file, 50);
  const std::string format = std::to_string(testing::kTreeFormat);

  // One whole clean, counted: its file calls name the moments to stretch.
  const testing::ProgramRun whole =
      testing::RunProgram(TAMBREL_CLEAN_KILL_CHILD, {file, format, "0", "before"}, output.path());
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const std::string cleaned = ReadBytes(file);
  const std::vector<std::string> calls = testing::OutputLines(whole.out);
  const auto first = [&](const std::string& name) {
    return static_cast<int>(std::find(calls.begin(), calls.end(), name) - calls.begin()) + 1;
  };
  const auto last = [&](const std::string& name) {
    return static_cast<int>(calls.rend() - std::find(calls.rbegin(), calls.rend(), name));
  };
  struct Moment {
    const char* what;
    int call;  // the call the first clean stops before
  };
  std::vector<Moment> moments = {
      {"the file just moved aside", first("RenameFile") + 1},
      {"just before the cleaned file takes the name", last("Close")},
  };
#ifndef _WIN32
  // Under Wine, where a program takes most of a second to start, the two
  // moments above stand for the rest.
  moments.push_back({"the template's copy under the name", first("CopyPermissions")});
  moments.push_back({"just before the journal goes", last("DeleteFile")});
#endif
  const std::vector<std::vector<std::string>> second_runs = {
      {"--format", format, file},
      {"--recover", file},
      {"--dry-run", "--format", format, file},
      {"--format", "auto", file},
  };
  const std::string refusal = BeingCleanedMessage(file);
  for (const Moment& moment : moments) {
    ASSERT_GT(moment.call, 0);
    ASSERT_LE(moment.call, static_cast<int>(calls.size()));
    for (const std::vector<std::string>& second : second_runs) {
      SCOPED_TRACE(std::string(moment.what) + ", then " + second.front());
      for (const std::string& name : dir.Entries()) std::filesystem::remove(dir.Join(name));
      for (const std::string& name : signals.Entries()) std::filesystem::remove(signals.Join(name));
      testing::WriteBytes(file, original);

      const testing::ProcessHandle first_run = testing::StartProgram(
          TAMBREL_CLEAN_KILL_CHILD, {file, format, std::to_string(moment.call), "pause",
                                     signals.path()},
          output.Join("first.out"), output.Join("first.err"));
      ASSERT_TRUE(WaitFor(testing::PathOf(signals.Join("paused"))));
      const auto midway = Folder(dir);

      std::vector<std::string> args = {"--wait", "0"};
      args.insert(args.end(), second.begin(), second.end());
      const testing::ProgramRun run = testing::RunProgram(TAMBREL_CLEAN_TOOL, args, output.path());
      EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
      EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
      EXPECT_EQ(Folder(dir), midway);

      testing::WriteBytes(signals.Join("resume"), "");
      EXPECT_EQ(testing::WaitForProgram(first_run), 0) << ReadBytes(output.Join("first.err"));
      EXPECT_EQ(ReadBytes(file), cleaned);
      EXPECT_EQ(ReadBytes(backup), original);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"floresta.kxd", "floresta.kxd.bkp"}));
    }
  }
}

}  // namespace
}  // namespace tambrel::cleaning
