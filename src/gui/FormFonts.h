#pragma once

#include <QFont>
#include <QString>
#include <vector>

namespace tambrel::gui {

// Where Debian's fonts-wine puts the classic "MS Sans Serif" font.
inline constexpr char kMsSansSerifPath[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
// The family the form is designed in.
inline constexpr char kFormFamily[] = "MS Sans Serif";

// Makes the form's family available to the program from `font_file`, a
// bitmap-only font, in every size the file holds: the toolkit takes only the
// first size of a file, so each size is registered from a copy that lists it
// first. Without the file (or with a file that holds no bitmap sizes), the
// family falls back to the system's sans-serif and nothing is registered.
// Only the first call does anything; later calls return its result, whatever
// file they name. Returns true when the family was loaded.
bool LoadFormFonts(const QString& font_file = QString::fromLatin1(kMsSansSerifPath));

// The text heights (pixel sizes) the loaded family comes in, smallest first;
// empty before LoadFormFonts and when it loaded nothing.
const std::vector<int>& FormFontTextHeights();

// The fonts the form may use on a screen of `dots_per_inch` where its text
// should be `wanted_text_height` pixels high, best first: the form's
// `designed` family in its size nearest to that height, when it was loaded
// (`designed` itself when it already comes out in that size); then the
// system's sans-serif at the pixel size whose text height is nearest to it,
// plain and then narrower and narrower (the toolkit takes a condensed face
// where one is installed and narrows the glyphs it has otherwise). The form
// takes the first one whose captions fit their controls.
std::vector<QFont> FormFontCandidates(const QFont& designed, int wanted_text_height,
                                      qreal dots_per_inch);

}  // namespace tambrel::gui
