#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tambrel::win32 {

// A caption of the window and the width, in pixels, that its control leaves
// for the caption's text.
struct CaptionRoom {
  std::wstring text;
  int width = 0;
};

// The captions of the window and their rooms when its layout is scaled to
// `text_height` (ui/TextHeightScale.h).
using CaptionRooms = std::function<std::vector<CaptionRoom>(int text_height)>;

// The window's font as made for this screen.
struct FormFont {
  // Null when no font could be made; else the caller's, to delete.
  HFONT font = nullptr;
  // The face the system made the font in.
  std::wstring face;
  // The text height of that face at the form's full size, 11 pixels at 96
  // pixels per inch (8 points) scaled to this screen: the layout scales by
  // it, also when the font is made smaller.
  int text_height = 0;
};

// The faces the window's font is looked for in, in this order: the face the
// layout names, then two that every system since Windows 2000 has and that
// keep its widths, then the face of the system's message font.
std::vector<std::wstring> FormFaces();

// Makes the window's font at the form's full size in the first face of
// FormFaces() that this system has (the face of the font it makes is that
// face, not one it stands in with) and in which every caption of
// `rooms(its text height)` fits. When no face fits, the first face the
// system has, or, with none of them, the one it stands in with for the
// first, gets smaller one pixel at a time until every caption fits, down to
// half its size, where it stays whether they fit or not. Measures on the
// screen; at 96 pixels per inch when it cannot be had.
FormFont MakeFormFont(const CaptionRooms& rooms);

}  // namespace tambrel::win32
