/*
 * Turns the outcome of a clean into finished lines, each with the stream it belongs on, and prints
 * nothing itself. The result picks the main line, on standard output for a cleaned file and on
 * standard error otherwise. A failure or stop whose file was not put back gets a second line that
 * names where the data is.
 */
#include "tools/CleanReport.h"

#include "platform/StopSignals.h"
#include "tools/ConsoleLine.h"

namespace tambrel::tools {
namespace {

ReportLine Line(bool on_standard_output, const std::string& file, const std::string& text) {
  return {on_standard_output, OneLine(file) + ": " + OneLine(text)};
}

}  // namespace

std::vector<ReportLine> ReportClean(const std::string& file, const cleaning::CleanOutcome& outcome,
                                    const std::string& message, int stop_reason,
                                    const std::string& place) {
  using cleaning::CleanResult;
  std::vector<ReportLine> lines;
  switch (outcome.result) {
    case CleanResult::kCleaned:
      lines.push_back(Line(true, file, message));
      return lines;
    case CleanResult::kRefused:
      lines.push_back(Line(false, file, message));
      return lines;
    case CleanResult::kFailed:
      // The reason is shown only together with a failed step; a place, when given, stands between
      // the two.
      lines.push_back(Line(false, file,
                           outcome.failed_step.empty()
                               ? message
                               : message + " (" + outcome.failed_step +
                                     (place.empty() ? "" : ", " + place) + ": " +
                                     outcome.reason + ")"));
      break;
    case CleanResult::kStopped:
      lines.push_back(Line(false, file,
                           std::string("interrupted by ") + StopSignalName(stop_reason) +
                               (outcome.restored ? "; the file is as it was" : "")));
      break;
  }
  // Cleaned and refused files have returned above, so restored is looked at only after a failure
  // or a stop.
  if (!outcome.restored) {
    lines.push_back(Line(false, file,
                         "not restored: the file's data is whole under \"" + outcome.data_name +
                             "\" (" + outcome.restore_reason + ")"));
  }
  return lines;
}

}  // namespace tambrel::tools
