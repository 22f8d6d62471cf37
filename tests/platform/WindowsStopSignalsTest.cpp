#include "platform/StopSignals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/StopRequest.h"
#include "support/StatusAssertions.h"

namespace tambrel {
namespace {

TEST(WindowsStopSignalsTest, NamesAndExitStatusesOfTheConsoleEvents) {
  struct Case {
    int reason;
    const char* name;
    int exit_status;
  } cases[] = {
      {2, "Ctrl-C", 130},
      {21, "Ctrl-Break", 149},
      {15, "the console closing", 143},
      {99, "a stop request", 227},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(StopSignalName(c.reason), c.name) << c.reason;
    EXPECT_EQ(ExitStatusForStop(c.reason), c.exit_status) << c.reason;
  }
}

// The console's Ctrl-C reaches the handler on a thread of the system's, and
// the process goes on with a stop request instead of ending.
TEST(WindowsStopSignalsTest, CtrlCBecomesAStopRequestAndTheProcessGoesOn) {
  ClearStopRequest();
  ASSERT_OK(InstallStopSignalHandlers());
  EXPECT_EQ(StopSignalWakeDescriptor(), -1);
  // A console of the test's own, so the event reaches this process alone.
  ::FreeConsole();
  ASSERT_NE(::AllocConsole(), 0) << ::GetLastError();
  ASSERT_NE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0) << ::GetLastError();
  // The handler's thread may come late; the bound only keeps a lost event
  // from hanging the run.
  for (int i = 0; i < 1000 && StopRequested() == 0; ++i) ::Sleep(10);
  EXPECT_EQ(StopRequested(), 2);
  ClearStopRequest();
  ::FreeConsole();
}

}  // namespace
}  // namespace tambrel
