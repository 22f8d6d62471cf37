#include "platform/CommandLine.h"

namespace tambrel {

// Wildcards are the shell's business here: a `*` that reaches the program
// was quoted or matched nothing, and is a name as it stands.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tambrel
