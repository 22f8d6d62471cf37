#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cross/ToolRun.h"
#include "support/TempFolder.h"

namespace tambrel::cross {

// What a folder holds, recursively: each file's path relative to the folder
// (with '/') and its bytes; each subfolder as its path and a trailing '/'
// with no bytes. A link is read through, as the tools would.
using FolderContents = std::map<std::string, std::string>;
FolderContents ContentsOf(const std::string& folder);

// Two working folders with the same files, one for each system's tools, so
// that the same command line with the same relative names can run on both
// and the files each leaves can be compared.
class TwinFolders {
 public:
  // The folder the tools of `system` run in.
  const std::string& path(System system) const;
  std::string Join(System system, std::string_view name) const;

  // Writes the same file (its name relative to the folders) into both.
  void Write(const std::string& name, std::string_view bytes) const;

  // Runs `args` with the tool of each build in its own folder, and fails the
  // running test unless both end alike (ExpectSameRun, standard output
  // compared as `output` says) and leave the same files with the same
  // bytes. Returns the Linux run for further checks.
  ToolRun RunOnBoth(Tool tool, const std::vector<std::string>& args,
                    Output output = Output::kConsoleLines) const;
  // The same with programs of each system given by path (copies of a tool
  // beside a Data/ folder of their own).
  ToolRun RunOnBoth(const std::string& linux_program, const std::string& windows_program,
                    const std::vector<std::string>& args,
                    Output output = Output::kConsoleLines) const;

  FolderContents Contents(System system) const { return ContentsOf(path(system)); }

 private:
  ::tambrel::testing::TempFolder linux_;
  ::tambrel::testing::TempFolder windows_;
};

// Fails the running test unless both hold the same names with the same bytes;
// the message names the first entries that differ.
void ExpectSameContents(const FolderContents& on_linux, const FolderContents& on_windows);

}  // namespace tambrel::cross
