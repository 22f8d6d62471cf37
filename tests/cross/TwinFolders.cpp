/*
 * Runs one command line in two temporary folders, with the Linux program in one and the Windows
 * program in the other, and fails the running test where the results part. Write puts the same
 * input into both folders before a run. RunOnBoth then starts the programs one after the other,
 * compares how they ended and then what lies in the two folders. ContentsOf turns a folder into a
 * map from name to bytes, and ExpectSameContents checks two such maps in both directions.
 */
#include "cross/TwinFolders.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace tambrel::cross {

using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::WriteBytes;

FolderContents ContentsOf(const std::string& folder) {
  FolderContents contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_directory()) {
      // The trailing slash keeps folders apart from files: a folder x on one side and an empty
      // file x on the other give the keys x/ and x, which do not match.
      contents[name + "/"] = "";
    } else {
      contents[name] = ReadBytes(entry.path().string());
    }
  }
  return contents;
}

const std::string& TwinFolders::path(System system) const {
  return system == System::kLinux ? linux_.path() : windows_.path();
}

std::string TwinFolders::Join(System system, std::string_view name) const {
  return system == System::kLinux ? linux_.Join(name) : windows_.Join(name);
}

void TwinFolders::Write(const std::string& name, std::string_view bytes) const {
  for (const System system : {System::kLinux, System::kWindows}) {
    const std::filesystem::path file = Join(system, name);
    // A name such as Data/a.kxd needs its folder first; a folder that exists already is left as it
    // is.
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file.string(), bytes);
  }
}

ToolRun TwinFolders::RunOnBoth(Tool tool, const std::vector<std::string>& args,
                               Output output) const {
  return RunOnBoth(ToolPath(System::kLinux, tool), ToolPath(System::kWindows, tool), args, output);
}

ToolRun TwinFolders::RunOnBoth(const std::string& linux_program, const std::string& windows_program,
                               const std::vector<std::string>& args, Output output) const {
  const ToolRun on_linux = RunProgramIn(System::kLinux, linux_program, args, path(System::kLinux));
  const ToolRun on_windows =
      RunProgramIn(System::kWindows, windows_program, args, path(System::kWindows));
  ExpectSameRun(on_linux, on_windows, output);
  // Both comparisons report without stopping the test, so differing exit codes do not hide
  // differing files.
  ExpectSameContents(Contents(System::kLinux), Contents(System::kWindows));
  return on_linux;
}

void ExpectSameContents(const FolderContents& on_linux, const FolderContents& on_windows) {
  std::vector<std::string> only_linux, only_windows;
  for (const auto& [name, bytes] : on_linux) {
    const auto other = on_windows.find(name);
    if (other == on_windows.end()) {
      only_linux.push_back(name);
    } else if (other->second != bytes) {
      ADD_FAILURE() << name << " differs between Linux and Windows: "
                    << DescribeDifference(bytes, other->second);
    }
  }
  for (const auto& [name, bytes] : on_windows) {
    if (!on_linux.contains(name)) only_windows.push_back(name);
  }
  EXPECT_TRUE(only_linux.empty()) << "left only on Linux: " << ::testing::PrintToString(only_linux);
  EXPECT_TRUE(only_windows.empty())
      << "left only on Windows: " << ::testing::PrintToString(only_windows);
}

}  // namespace tambrel::cross
