// tambrel-packet: looks into data packet files from the command line (info,
// dump as CSV) and converts them between the binary and XML forms. All the
// work is in PacketTool.cpp, which the tests drive directly.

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
#include "tools/PacketTool.h"

int main(int argc, char** argv) {
  // The CSV's CRLF and every other byte reach the output as they are.
  tambrel::UseBinaryStandardStreams();
  // The dump writes large outputs through std::cout; C stdio is not used.
  std::ios::sync_with_stdio(false);
  // A console shows every character; a file or a pipe gets UTF-8. After
  // the line above, which gives the standard streams buffers of their own.
  tambrel::WriteConsolesInUtf16();
  // A convert past the file-size limit then fails and leaves nothing; a
  // closed pipe still ends a dump quietly, as filters do.
  tambrel::IgnoreFileSizeLimitSignal();
  // Nothing may end the program unexplained: running out of memory on a huge
  // packet is an error like any other.
  try {
    std::vector<std::string> args = tambrel::CommandLineArguments(argc, argv);
    tambrel::SystemFileSystem system;
    tambrel::RetryingFileSystem fs(system);
    return tambrel::tools::RunPacketTool(fs, args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "tambrel-packet: out of memory" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "tambrel-packet: " << error.what() << std::endl;
  }
  return 1;
}
