// The window tests run inside the program's own application object, so that
// the style, the icon and the default error report are the program's.

#include <gtest/gtest.h>

#include "gui/TApplication.h"

int main(int argc, char** argv) {
  // No display is needed: ctest sets the offscreen platform for every test,
  // and this default covers the test listing at build time and manual runs.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tambrel::ui::TApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
