#pragma once

#include <QString>

namespace tambrel::gui {

// Where Debian's fonts-wine puts the classic "MS Sans Serif" font.
inline constexpr char kMsSansSerifPath[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// Makes the form's font family "MS Sans Serif" available to the program when
// its file is installed; without it, that family falls back to the system's
// sans-serif. Only the first call does anything. Returns true when the font
// was loaded.
bool LoadFormFonts();

}  // namespace tambrel::gui
