#include <unistd.h>

#include "platform/Terminal.h"

namespace tambrel {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// POSIX streams carry bytes as they are.
void UseBinaryStandardStreams() {}

}  // namespace tambrel
