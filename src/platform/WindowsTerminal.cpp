#include <windows.h>

#include "platform/Terminal.h"

namespace tambrel {

// Only a console has a console mode: _isatty would also take the null
// device for a terminal.
bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace tambrel
