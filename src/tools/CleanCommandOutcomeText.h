#pragma once

#include <string>
#include <vector>

#include "cleaning/CleanOperation.h"

namespace tambrel::tools {

// One line tambrel-clean prints about a file, and on which stream.
struct ReportLine {
  bool on_standard_output = false;  // else standard error
  std::string text;                 // without the line end

  bool operator==(const ReportLine&) const = default;
};

// What tambrel-clean prints about a clean of `file` that ended with
// `outcome` after showing `message` (empty when it showed none), with
// `stop_reason` the pending stop request (0 for none):
//   - "FILE: MESSAGE", on standard output for a cleaned file;
//   - for a failed step, " (STEP: REASON)" after the message, or
//     " (STEP, PLACE: REASON)" when `place` tells where in the records it
//     failed (FailurePlace);
//   - for a refusal with a reason (a reserved name, an interrupted clean's
//     journal that cannot be acted on), " (REASON)" after the message;
//   - for a stop, "FILE: interrupted by SIGNAL; the file is as it was";
//   - when the file could not be put back, a further line
//     "FILE: not restored: the file's data is whole under "NAME" (REASON)".
// Where the clean first rolled back or tidied up after an interrupted clean
// of the name, a line "FILE: NOTE" saying so comes first, on the stream of
// the outcome. Control characters of every line are escaped (OneLine).
std::vector<ReportLine> ReportClean(const std::string& file, const cleaning::CleanOutcome& outcome,
                                    const std::string& message, int stop_reason,
                                    const std::string& place = "");

// A word for what was done with an interrupted clean's journal: "none",
// "dropped", "rolled back" or "in doubt".
const char* RecoveryWord(cleaning::Recovery::Result result);
// The same for a dry run, which only foretells it: "would be rolled back",
// "would be dropped"; "none" and "in doubt" as they are.
std::string ForetoldRecoveryWord(cleaning::Recovery::Result result);

// The line `tambrel-clean --recover` prints for `file`: what was done, on
// standard output; in doubt, the window's message and the reason, on
// standard error.
ReportLine ReportRecovery(const std::string& file, const cleaning::Recovery& recovery);

}  // namespace tambrel::tools
