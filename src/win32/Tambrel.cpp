// Tambrel: the program entry. Starts the application object, makes the main
// window and runs the event loop until the window is closed.

#include <windows.h>

#include "platform/RetryingFileSystem.h"
#include "platform/WindowsFileSystem.h"
#include "win32/TApplication.h"
#include "win32/uMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show_command) {
  // The program takes no command line.
  tambrel::win32::TApplication application;
  tambrel::WindowsFileSystem system_files;
  // A scanner or an indexer holding a freshly written file must not fail a
  // clean.
  tambrel::RetryingFileSystem file_system(system_files);
  tambrel::TForm1 form1(application, file_system);
  if (form1.Handle() == nullptr) return 1;
  application.SetMainWindow(form1.Handle());
  form1.Show(show_command);
  return application.Run();
}
