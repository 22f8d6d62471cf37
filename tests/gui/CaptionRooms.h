#pragma once

#include <QString>
#include <string>
#include <vector>

namespace tambrel {
class TForm1;
}

namespace tambrel::testing {

// One caption of the main window, measured in the font its control draws it
// in, against the room the control leaves it.
struct CaptionRoom {
  std::string control;  // the control, and the item for a format
  QString caption;
  int needed_width = 0;  // the text's advance, or its ink where that reaches further
  int room_width = 0;
  int text_height = 0;  // the control's font's text height
  int room_height = 0;
};

// Every caption of `form`: the label, both buttons, the format list's title
// and each of its items. A label's room is its inside; a button's, the inside
// its style draws the text in. An item's room runs from where its text starts
// to the end of its button, and never up to whatever comes next: the other
// column's button or the group's frame (the text must stop short of both).
// The title's room is the group's frame less the title's indent at each end.
std::vector<CaptionRoom> MeasureCaptions(const TForm1& form);

// "Label1 \"File Name:\": 50 of 50 wide, 13 of 13 high".
std::string Describe(const CaptionRoom& room);

}  // namespace tambrel::testing
