#pragma once

#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <cstdint>
#else
#include <sys/types.h>
#endif

namespace tambrel::testing {

// A started program, until WaitForProgram collects it. On POSIX systems it
// is the process id, so tests that send signals can use it as one.
#ifdef _WIN32
struct ProcessHandle {
  void* process = nullptr;  // the process's HANDLE; null when nothing started
  uint32_t id = 0;          // its process id, for messages
};
#else
using ProcessHandle = pid_t;
#endif

// Starts `program` with `args` (UTF-8), its standard output and standard
// error going to the files `out_path` and `err_path` (created or truncated)
// and its standard input reading nothing. When it cannot be started, adds a
// test failure and returns a handle that WaitForProgram answers with -1.
ProcessHandle StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& out_path, const std::string& err_path);

// Waits for a started program and releases its handle. Returns its exit
// code, or -1 when it did not start or, on POSIX systems, did not exit
// normally (a signal ended it). On Windows a killed or crashed program has
// no such mark: its exit code is whatever ended it.
int WaitForProgram(ProcessHandle program);

struct ProgramRun {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs `program` to its end with its output in files of `folder`, and
// returns the exit code and what it wrote to each stream, byte for byte.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder);

// The lines of a program's output, without their line ends ("\n" or
// "\r\n").
std::vector<std::string> OutputLines(const std::string& text);

// `args` as one Windows command line, each quoted so that the Windows rules
// for splitting a command line (CommandLineToArgvW, the C runtime's argv)
// give back exactly `args`: an argument with no blank, tab, line break or
// double quote and not empty goes as it is; any other is put in double
// quotes, with each double quote escaped and each run of backslashes that
// precedes a double quote (its own or the closing one) doubled. The
// arguments are UTF-8; only ASCII characters are looked at.
std::string WindowsCommandLine(const std::vector<std::string>& args);

}  // namespace tambrel::testing
