#pragma once

#include <string>
#include <vector>

#include "review/CleanReview.h"

namespace tambrel::tools {

// The lines (without line ends) tambrel-clean prints about a dry run, all
// for standard output:
//   FILE: dry run with format 12 (Skybox); nothing is written
//     fields, file -> template:
//        0  Name (string 40) -> Name (string 40)
//        9  Extra (i4 4) -> none: the clean fails here
//       10  none -> Color (i4 4): only in the template, a new record's value
//     changes:
//       position 1: values of TextureUp would go under TextureDown
//       ...the lines of ChangeLines
//     outcome: 120 records would be cleaned
// The "changes:" lines begin with MovedValueLines, one for each position
// whose values would land under another name or kind, and end with
// "no value changes in N records" when no value would differ; with
// neither, "  nothing changes in N records" stands instead of them all.
// or "outcome: the clean would fail: MESSAGE (STEP, PLACE: REASON)", with
// the text the real clean prints after "FILE: ". Control characters in
// names and values are escaped as OneLine does.
std::vector<std::string> DryRunLines(const review::CleanReview& review, int stop_reason);

// The lines --report adds after the line of a successful clean: "  changes:"
// with the lines the dry run gives there, in the past ("position 1: values
// of TextureUp now under TextureDown", "no value changed in N records"), or
// "  nothing changed in N records" when neither a value nor a field did,
// or "  changes not known: REASON".
std::vector<std::string> ChangeReportLines(const review::CleanReview& review);

}  // namespace tambrel::tools
