/*
 * Turns the result of a clean or of a recovery into finished lines of text, each tagged with the
 * stream it belongs on; nothing is printed here. ReportClean puts a settled recovery first, then
 * the outcome, then, after a failure or stop that left the file displaced, where its data is. Both
 * reports build their lines with one helper, so each line begins with the escaped file name, a
 * colon and a blank, and DryRunLines relies on that when it cuts the prefix off.
 */
#include "tools/CleanCommandOutcomeText.h"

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
  using cleaning::Recovery;
  std::vector<ReportLine> lines;
  const Recovery::Result recovered = outcome.recovery.result;
  // A journal in doubt adds no line here. The note follows the outcome's stream, so a reader of
  // one stream gets both.
  if (recovered == Recovery::Result::kDropped || recovered == Recovery::Result::kRolledBack) {
    lines.push_back(Line(outcome.result == CleanResult::kCleaned, file, outcome.recovery.note));
  }
  switch (outcome.result) {
    case CleanResult::kCleaned:
      lines.push_back(Line(true, file, message));
      return lines;
    case CleanResult::kRefused:
      lines.push_back(Line(false, file,
                           outcome.reason.empty() ? message
                                                  : message + " (" + outcome.reason + ")"));
      return lines;
    case CleanResult::kFailed:
      // Step "copy", place "at record 3" and reason "disk full" end the line with " (copy, at
      // record 3: disk full)". Without a step the reason is not shown.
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
  // Only failures and stops get here, as the other two cases have returned. With no data_name
  // there is no place to point to.
  if (!outcome.restored && !outcome.data_name.empty()) {
    lines.push_back(Line(false, file,
                         "not restored: the file's data is whole under \"" + outcome.data_name +
                             "\" (" + outcome.restore_reason + ")"));
  }
  return lines;
}

}  // namespace tambrel::tools

namespace tambrel::tools {

const char* RecoveryWord(cleaning::Recovery::Result result) {
  using cleaning::Recovery;
  switch (result) {
    case Recovery::Result::kNone:
      return "none";
    case Recovery::Result::kDropped:
      return "dropped";
    case Recovery::Result::kRolledBack:
      return "rolled back";
    case Recovery::Result::kInDoubt:
      return "in doubt";
  }
  // Reached only by a value that none of the cases names.
  return "none";
}

std::string ForetoldRecoveryWord(cleaning::Recovery::Result result) {
  using cleaning::Recovery;
  switch (result) {
    case Recovery::Result::kDropped:
      return "would be dropped";
    case Recovery::Result::kRolledBack:
      return "would be rolled back";
    default:
      return RecoveryWord(result);
  }
}

ReportLine ReportRecovery(const std::string& file, const cleaning::Recovery& recovery) {
  using cleaning::Recovery;
  switch (recovery.result) {
    case Recovery::Result::kNone:
      return Line(true, file, "no interrupted clean to recover");
    case Recovery::Result::kInDoubt:
      return Line(false, file, recovery.message + " (" + recovery.note + ")");
    default:
      return Line(true, file, recovery.note);
  }
}

}  // namespace tambrel::tools
