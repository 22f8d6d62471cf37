#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "CaptionProbe.h"

namespace tambrel::testing {

// Measures every child control of `window`, a window of another process,
// in that process, through the caption probe library beside this test
// program (CaptionProbe.h). False, with `*error` set, when the library could
// not be hooked on the window's thread or sent no answer in time; then
// `*measures` is left empty.
bool MeasureCaptions(HWND window, std::vector<CaptionMeasure>* measures, std::wstring* error);

}  // namespace tambrel::testing
