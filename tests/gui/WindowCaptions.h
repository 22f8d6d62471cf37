#pragma once

#include <gtest/gtest.h>

#include "gui/MainWindowFixture.h"

namespace tambrel::testing {

// The tests of the main window's captions (WindowCaptionsTest.cpp), which
// both window test programs run, each instantiating them with the name of
// the platform it puts the window on (QGuiApplication::platformName()).
class WindowCaptions : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace tambrel::testing
