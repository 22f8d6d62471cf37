#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tambrel::testing {

// Starts `program` with `args`, its standard output and standard error going
// to the files `out_path` and `err_path` (created or truncated). Returns the
// process id, or -1 (with a test failure) when it cannot be started.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& out_path, const std::string& err_path);

// Waits for a started process. Returns its exit code, or -1 when it did not
// exit normally (for example when it was killed).
int WaitForProgram(pid_t pid);

struct ProgramRun {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs `program` to its end with its output in files of `folder`, and
// returns the exit code and what it wrote to each stream.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder);

}  // namespace tambrel::testing
