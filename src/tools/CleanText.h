#pragma once

#include <string>
#include <vector>

#include "tools/CleanReview.h"

namespace tambrel::tools {

// The lines (without line ends) tambrel-clean prints about a dry run, all
// for standard output:
//   FILE: dry run with format 12 (Skybox); nothing is written
//     fields, file -> template:
//        0  Name (string 40) -> Name (string 40)
//        9  Extra (i4 4) -> none: the clean fails here
//       10  none -> Color (i4 4): only in the template, a new record's value
//     changes:
//       ...the lines of ChangeLines, or "nothing changes"
//     outcome: 120 records would be cleaned
// or "outcome: the clean would fail: MESSAGE (STEP, PLACE: REASON)", with
// the text the real clean prints after "FILE: ". Control characters in
// names and values are escaped as OneLine does.
std::vector<std::string> DryRunLines(const CleanReview& review, int stop_reason);

// The lines --report adds after the line of a successful clean: "  changes:"
// and the lines of ChangeLines, or "  nothing changed in N records" when
// nothing did, or "  changes not known: REASON".
std::vector<std::string> ChangeReportLines(const CleanReview& review);

}  // namespace tambrel::tools
