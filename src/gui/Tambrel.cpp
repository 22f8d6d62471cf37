// Tambrel: the program entry. Starts the application object, makes the main
// window and runs the event loop until the window is closed.

#include "platform/PosixFileSystem.h"
#include "gui/uMain.h"
#include "gui/TApplication.h"

int main(int argc, char** argv) {
  tambrel::ui::TApplication application(argc, argv);
  tambrel::PosixFileSystem file_system;
  tambrel::TForm1 form1(file_system);
  form1.show();
  // Closing the main window, the last one, ends the loop with 0.
  return application.exec();
}
