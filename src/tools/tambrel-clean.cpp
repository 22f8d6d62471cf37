// tambrel-clean: the clean of the Tambrel window for scripts and batches,
// with a dry run, a report of what changed and JSON output. All the work is
// in CleanTool.cpp, which the tests drive directly.
//
// Interrupted by SIGINT, SIGQUIT, SIGTERM or SIGHUP, it puts the file under
// way back, cleans no further file and ends with 128 plus the signal's
// number. SIGXFSZ and SIGPIPE are ignored: a write past the file-size limit
// fails the clean, which puts the file back, and a report lost to a closed
// pipe turns exit status 0 into 1, instead of either ending the program in
// the middle of a write.

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/RetryingFileSystem.h"
#include "platform/StopSignals.h"
#include "platform/SystemFileSystem.h"
#include "platform/Terminal.h"
#include "tools/CleanTool.h"

namespace {

// The exit status, made a failure when standard output lost what was
// written to it (a full disk, a closed pipe): a script must not take an
// unwritten report for a clean run.
int CheckedExit(int status) {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fputs("tambrel-clean: cannot write to standard output\n", stderr);
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // Report lines end in "\n" on every system, as scripts expect.
  tambrel::UseBinaryStandardStreams();
  // A console shows every character; a file or a pipe gets UTF-8.
  tambrel::WriteConsolesInUtf16();
  // A clean catches what fails inside it; this is for the rest (settings,
  // memory), so that the program never ends on an unexplained abort.
  try {
    // Interrupted, a clean puts the file back before the program ends.
    if (const tambrel::Status installed = tambrel::InstallStopSignalHandlers(); !installed.ok()) {
      std::fprintf(stderr, "tambrel-clean: %s\n", installed.message().c_str());
      return 1;
    }
    tambrel::SystemFileSystem system;
    // A scanner holding a freshly written file must not fail a clean.
    tambrel::RetryingFileSystem fs(system);
    const std::vector<std::string> args = tambrel::CommandLineArguments(argc, argv);
    return CheckedExit(tambrel::tools::RunCleanTool(fs, args, std::cout, std::cerr,
                                                    tambrel::StandardErrorIsTerminal()));
  } catch (const std::bad_alloc&) {
    std::fputs("tambrel-clean: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tambrel-clean: %s\n", error.what());
  }
  return 1;
}
