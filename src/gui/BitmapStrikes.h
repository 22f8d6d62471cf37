#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tambrel::gui {

// One size of a bitmap font (an embedded bitmap strike of an OpenType/TrueType
// file): the glyphs drawn for one pixel size.
struct BitmapStrike {
  int pixels_per_em =
      0;              // the size the strike is drawn for, which the toolkit takes as its pixel size
  int ascender = 0;   // pixels above the baseline
  int descender = 0;  // pixels below it, as a positive number
};

// The strikes of the font file `font` (its bytes), in the order the file
// lists them. Empty when the file has no embedded bitmaps or is not a font
// file whose bitmap location table lies whole inside it.
std::vector<BitmapStrike> ReadBitmapStrikes(std::string_view font);

// A copy of `font` in which strike `index` (of ReadBitmapStrikes) comes
// first and the others follow in their order; nothing else changes, and the
// tables' checksums stay right (the format puts every table on a four-byte
// boundary). A font loader that reads only a file's first
// strike then finds that one. Nullopt when `font` has no such strike.
std::optional<std::string> WithStrikeFirst(std::string_view font, size_t index);

}  // namespace tambrel::gui
