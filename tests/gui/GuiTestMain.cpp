// The window tests run inside the program's own application object, so that
// the style, the icon and the default error report are the program's.

#include <gtest/gtest.h>

#include "gui/TApplication.h"

int main(int argc, char** argv) {
  // No display is needed: ctest sets the offscreen platform for every test,
  // and this default covers the test listing at build time and manual runs.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As in the program, the toolkit sees no command line: the test flags are
  // GoogleTest's alone.
  tambrel::gui::TApplication application(argc > 0 ? argv[0] : "tambrel_gui_tests");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
