/*
 * Lays out the text of a dry run, and of what --report adds, from a finished CleanReview; no file
 * is read or written here. DryRunLines goes from the title through the foretold recovery, the
 * field pairs and the changes to the outcome, and borrows ReportClean's wording for a clean that
 * would fail or be refused. AppendChanges serves both texts and takes the tense as a ChangeWords
 * value, so their structure stays the same.
 */
#include "tools/CleanCommandText.h"

#include <algorithm>

#include "cleaning/FormatCatalogue.h"
#include "packet/FieldKinds.h"
#include "platform/StopSignals.h"
#include "review/DefinitionComparison.h"
#include "review/FormatIdentification.h"
#include "tools/ChangeSummaryText.h"
#include "tools/CleanCommandOutcomeText.h"
#include "tools/ConsoleLine.h"
#include "tools/PacketInfoText.h"

namespace tambrel::tools {

using review::CleanReview;
using review::CompareDefinitions;
using review::FailurePlace;
using review::FieldPair;
using review::FieldSizeText;
using review::FormatShortName;
namespace {

std::string Described(const packet::FieldDef* field) {
  if (field == nullptr) return "none";
  return OneLine(field->name) + " (" + std::string(packet::KindName(field->kind)) + " " +
         FieldSizeText(*field) + ")";
}

// `digits`: of the largest position, so that the names line up.
std::string PairLine(const FieldPair& pair, size_t digits) {
  const std::string position = std::to_string(pair.position);
  // The min keeps the unsigned subtraction from wrapping to a huge count. With digits 2, position
  // 9 gets one blank before it and position 10 none.
  std::string line = "    " + std::string(digits - std::min(digits, position.size()), ' ') +
                     position + "  " + Described(pair.file_field) + " -> " +
                     Described(pair.template_field);
  // The two early returns leave only pairs with a field on both sides for the comparisons below.
  if (pair.template_field == nullptr) return line + ": the clean fails here";
  if (pair.file_field == nullptr) return line + ": only in the template, a new record's value";
  std::string differs;
  // The first difference opens the list and later ones join it: a name and a size give "; differs
  // in name, size".
  const auto note = [&differs](const char* what) {
    differs += differs.empty() ? "; differs in " : ", ";
    differs += what;
  };
  if (pair.NameDiffers()) note("name");
  if (pair.KindDiffers()) note("kind");
  if (pair.SizeDiffers()) note("size");
  return line + differs;
}

// The words of one tense, the dry run's or the report's.
struct ChangeWords {
  const char* nothing;   // "nothing changed": no value and no field moved
  const char* no_value;  // "no value changed": fields moved, values did not
  const char* under;     // "now under": a position's values in another field
};

constexpr ChangeWords kDryRunWords = {"nothing changes", "no value changes", "would go under"};
constexpr ChangeWords kReportWords = {"nothing changed", "no value changed", "now under"};

void AppendChanges(const CleanReview& review, const ChangeWords& words,
                   std::vector<std::string>* lines) {
  if (!review.changes) {
    lines->push_back("  changes not known: " + OneLine(review.changes_failure));
    return;
  }
  // The clean pairs fields by position, so a file whose names or kinds
  // differ from the template's has its values moved under other fields
  // even when every value stays as it was.
  std::vector<std::string> moved;
  if (review.file_packet && review.cleaned_packet) {
    moved = MovedValueLines(CompareDefinitions(*review.file_packet, *review.cleaned_packet),
                            words.under);
  }
  const std::string records = std::to_string(review.changes->old_records) + " records";
  // Equal values alone do not earn the short line, since values that moved under another field
  // must still be listed.
  if (review.changes->equal() && moved.empty()) {
    lines->push_back(std::string("  ") + words.nothing + " in " + records);
    return;
  }
  lines->push_back("  changes:");
  for (const std::string& line : moved) lines->push_back("    " + line);
  for (const std::string& line : ChangeLines(*review.changes)) lines->push_back("    " + line);
  // Equal values get this far only when moved has lines; the case with neither returned above.
  if (review.changes->equal()) {
    lines->push_back(std::string("    ") + words.no_value + " in " + records);
  }
}

}  // namespace

std::vector<std::string> DryRunLines(const CleanReview& review, int stop_reason) {
  std::vector<std::string> lines;
  std::string title = OneLine(review.file) + ": dry run";
  // A format that the catalogue does not know is left out of the title.
  if (cleaning::FindFormat(review.format)) {
    title += " with format " + std::to_string(review.format) + " (" +
             FormatShortName(review.format) + ")";
  }
  lines.push_back(title + "; nothing is written");
  const cleaning::Recovery& recovery = review.run.outcome.recovery;
  if (recovery.result == cleaning::Recovery::Result::kDropped ||
      recovery.result == cleaning::Recovery::Result::kRolledBack) {
    lines.push_back("  first: " + OneLine(recovery.foretold) + ", then the clean would run");
  }
  if (!review.pairing_failure.empty()) {
    lines.push_back("  fields: cannot be paired: " + OneLine(review.pairing_failure));
  } else {
    lines.push_back("  fields, file -> template:");
    // Positions count from 0, so 10 pairs need one digit and 11 need two. The empty list is
    // handled apart because size() - 1 would wrap round.
    const size_t digits = std::to_string(review.pairing.empty() ? 0 : review.pairing.size() - 1).size();
    for (const FieldPair& pair : review.pairing) lines.push_back(PairLine(pair, digits));
  }
  if (review.cleaned()) {
    AppendChanges(review, kDryRunWords, &lines);
    lines.push_back("  outcome: " + std::to_string(review.run.position.records) +
                    " records would be cleaned");
    return lines;
  }
  if (review.run.outcome.result == cleaning::CleanResult::kStopped) {
    lines.push_back(std::string("  outcome: interrupted by ") + StopSignalName(stop_reason));
    return lines;
  }
  // The recovery was told above, as foretold: the report tells the rest.
  cleaning::CleanOutcome outcome = review.run.outcome;
  // Cleared in a copy, so that ReportClean puts no recovery line first: the loop below takes
  // report[0] for the outcome. A recovery in doubt can stay, as ReportClean gives it no line.
  if (outcome.recovery.result != cleaning::Recovery::Result::kInDoubt) {
    outcome.recovery = cleaning::Recovery();
  }
  const std::vector<ReportLine> report =
      ReportClean(review.file, outcome, review.run.message, stop_reason, FailurePlace(review));
  // Must match the prefix ReportClean builds, since its length is what gets cut from each line.
  const std::string prefix = OneLine(review.file) + ": ";
  for (size_t i = 0; i < report.size(); ++i) {
    const std::string text = report[i].text.substr(prefix.size());
    if (i == 0) {
      // Cleaned and interrupted runs have returned by now, so whatever is not a refusal is worded
      // as a failure.
      const bool refused = review.run.outcome.result == cleaning::CleanResult::kRefused;
      lines.push_back(std::string("  outcome: the clean would ") + (refused ? "refuse: " : "fail: ") +
                      text);
    } else {
      lines.push_back("  " + text);
    }
  }
  return lines;
}

std::vector<std::string> ChangeReportLines(const CleanReview& review) {
  std::vector<std::string> lines;
  AppendChanges(review, kReportWords, &lines);
  return lines;
}

}  // namespace tambrel::tools
