/*
 * Asks isatty() about standard error's descriptor, so redirected output counts as no terminal.
 */
#include <unistd.h>

#include "platform/Terminal.h"

namespace tambrel {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tambrel
