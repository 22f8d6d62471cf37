// The window tests run inside the program's own application object, so that
// the style, the icon and the default error report are the program's.

#include <gtest/gtest.h>

#include "gui/FormFonts.h"
#include "gui/TApplication.h"
#include "gui/WindowCaptions.h"

namespace tambrel::testing {
INSTANTIATE_TEST_SUITE_P(Offscreen, WindowCaptions, ::testing::Values("offscreen"));
}  // namespace tambrel::testing

int main(int argc, char** argv) {
  // No display is needed: ctest sets the offscreen platform for every test,
  // and this default covers the test listing at build time and manual runs.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As in the program, the toolkit sees no command line: the test flags are
  // GoogleTest's alone.
  tambrel::gui::TApplication application(argc > 0 ? argv[0] : "tambrel_gui_tests");
  // A run that shows the window without its font names a missing file here;
  // the first load is the one that counts.
  if (qEnvironmentVariableIsSet("TAMBREL_TEST_FONT_FILE")) {
    tambrel::gui::LoadFormFonts(qEnvironmentVariable("TAMBREL_TEST_FONT_FILE"));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
