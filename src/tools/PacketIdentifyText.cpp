/*
 * Turns a list of scored formats into a report that shows how well each one fits and what a clean
 * with it would do. One pass over the ranking writes a line for each match and, for rehearsed
 * ones, adds the label to one of three groups: no change, some change, no success. The groups are
 * printed after the pass, so their labels keep the ranking order. Nothing is cleaned here; the
 * verdicts come from rehearsals already stored in the matches.
 */
#include "tools/PacketIdentifyText.h"

#include "review/CleanReview.h"
#include "tools/ConsoleLine.h"

namespace tambrel::tools {

using review::CleanChanges;
using review::CleanReview;
using review::FailurePlace;
using review::FormatLabel;
using review::FormatMatch;
using review::MatchSummary;
namespace {

// How the rehearsed clean of a format ended, in a few words.
std::string CleanVerdict(const FormatMatch& match) {
  if (!match.rehearsal) return "";
  // FailurePlace takes a whole review, so the rehearsed run is wrapped in one with its other
  // members left at their defaults.
  CleanReview review;
  review.run = *match.rehearsal;
  const cleaning::CleanOutcome& outcome = review.run.outcome;
  switch (outcome.result) {
    case cleaning::CleanResult::kCleaned:
      return "a clean would succeed";
    case cleaning::CleanResult::kRefused:
      return "a clean would refuse: " + review.run.message;
    case cleaning::CleanResult::kStopped:
      return "interrupted";
    case cleaning::CleanResult::kFailed:
      break;
  }
  const std::string place = FailurePlace(review);
  // The reason in the outcome is preferred; the run's message stands in when that reason is empty.
  return "a clean would fail" + (place.empty() ? "" : " " + place) + ": " +
         (outcome.reason.empty() ? review.run.message : outcome.reason);
}

// "1 value", "2 fields".
std::string Counted(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "12 values changed, 2 fields renamed": the parts that apply.
std::string ChangesText(const CleanChanges& changes) {
  if (!changes.known) return "changes not known";
  std::string text;
  // A zero count adds neither words nor a comma, so 12 values and 2 renamed fields give "12 values
  // changed, 2 fields renamed".
  const auto add = [&text](size_t count, const char* noun, const char* what) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += Counted(count, noun) + " " + what;
  };
  add(changes.values, "value", "changed");
  add(changes.renamed, "field", "renamed");
  add(changes.other_kind, "field", "of another kind");
  add(changes.added, "field", "added");
  add(changes.dropped, "field", "dropped");
  add(changes.records_apart, "record", "apart");
  return text;
}

std::string GroupLine(const char* what, const std::string& formats) {
  return std::string("a clean would ") + what +
         " with: " + (formats.empty() ? "no format" : formats) + "\n";
}

}  // namespace

std::string DescribeIdentification(const std::string& name, const packet::Packet& file,
                                   const std::vector<FormatMatch>& ranking) {
  std::string text = OneLine(name) + ": " + std::to_string(packet::FieldPositions(file).size()) +
                     " fields, " + std::to_string(packet::VisibleRecords(file).size()) +
                     " records; the formats from the best fit:\n";
  std::string unchanged, changed, failed;
  const auto add = [](std::string* group, const std::string& entry) {
    *group += (group->empty() ? "" : ", ") + entry;
  };
  for (size_t i = 0; i < ranking.size(); ++i) {
    const FormatMatch& match = ranking[i];
    const std::string rank = std::to_string(i + 1);
    text += std::string(4 - std::min<size_t>(rank.size(), 3), ' ') + rank + ". " +
            FormatLabel(match.format) + ": " + OneLine(MatchSummary(match));
    const std::string verdict = CleanVerdict(match);
    if (!verdict.empty()) text += "; " + OneLine(verdict);
    text += "\n";
    // A format without a rehearsal keeps its line above but belongs to no group.
    if (!match.rehearsal) continue;
    const std::string label = FormatLabel(match.format);
    // Everything but kCleaned lands here, so refused and interrupted rehearsals are listed as
    // failing too.
    if (match.rehearsal->outcome.result != cleaning::CleanResult::kCleaned) {
      add(&failed, label);
    } else if (match.changes && match.changes->none()) {
      add(&unchanged, label);
    } else {
      // Changes can be unknown in two ways: absent from the match, handled here, or present with
      // `known` unset, handled by ChangesText. Both print the same words.
      add(&changed,
          label + " (" + (match.changes ? ChangesText(*match.changes) : "changes not known") + ")");
    }
  }
  text += GroupLine("change nothing", unchanged);
  text += GroupLine("change the file", changed);
  text += GroupLine("fail", failed);
  return text;
}

}  // namespace tambrel::tools
