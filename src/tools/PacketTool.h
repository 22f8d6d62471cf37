#pragma once

#include <ostream>
#include <span>
#include <string>

#include "platform/FileSystem.h"

namespace tambrel::tools {

// Exit statuses of tambrel-packet.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // unreadable file, bad packet, failed write
inline constexpr int kExitUsage = 2;   // wrong command line
// diff, as diff(1) does: a script must never take trouble for a difference.
inline constexpr int kExitDiffers = 1;  // the packets differ
inline constexpr int kExitTrouble = 2;  // wrong command line, unreadable file, failed write

// Runs tambrel-packet with the arguments that follow the program name:
//   info FILE | dump FILE | convert IN OUT | diff OLD NEW | identify FILE | --help |
//   --version
// Results go to `out`; each failure is one line "tambrel-packet: REASON" on
// `err`, and a usage error adds the usage line there. Every file is reached
// through `fs`. Returns the exit status.
int RunPacketTool(FileSystem& fs, std::span<const std::string> args, std::ostream& out,
                  std::ostream& err);

// The one-line usage and the full help text (which starts with it).
extern const char kUsageLine[];
extern const char kHelpText[];

}  // namespace tambrel::tools
