// Tambrel: the program entry. Starts the application object, makes the main
// window and runs the event loop until the window is closed.

#include <cstdio>

#include "platform/PosixFileSystem.h"
#include "platform/RetryingFileSystem.h"
#include "gui/uMain.h"
#include "gui/TApplication.h"

int main(int argc, char** argv) {
  // The program takes no command line: only the name it was started by
  // reaches the toolkit.
  const char* const program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "tambrel";
  tambrel::gui::TApplication application(program_name);
  // Without the handlers an interrupt or a terminate would end the program
  // in the middle of a clean, with the user's file moved aside.
  const tambrel::Status watching = application.WatchStopSignals();
  if (!watching.ok()) {
    std::fprintf(stderr, "tambrel: signals will end the program at once: %s\n",
                 watching.message().c_str());
  }
  tambrel::PosixFileSystem system_files;
  tambrel::RetryingFileSystem file_system(system_files);
  tambrel::TForm1 form1(file_system);
  form1.show();
  // Closing the main window, the last one, ends the loop with 0; a stop
  // request ends it with ExitStatusForStop.
  return application.exec();
}
