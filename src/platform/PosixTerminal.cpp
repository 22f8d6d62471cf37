#include <unistd.h>

#include "platform/Terminal.h"

namespace tambrel {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// POSIX streams carry bytes as they are.
void UseBinaryStandardStreams() {}

// A POSIX terminal takes the UTF-8 bytes themselves.
void WriteConsolesInUtf16() {}

}  // namespace tambrel
