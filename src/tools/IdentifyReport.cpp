/*
 * Turns a list of scored formats into the text of one report; it reads no file and runs no clean
 * itself. Each match becomes one numbered line from its label, its match summary and the verdict
 * on its rehearsal. The labels of the successful rehearsals are gathered in the same pass for the
 * closing line.
 */
#include "tools/IdentifyReport.h"

#include "tools/CleanReview.h"
#include "tools/ConsoleLine.h"

namespace tambrel::tools {
namespace {

// How the rehearsed clean of a format ended, in a few words.
std::string CleanVerdict(const FormatMatch& match) {
  // With no rehearsal the verdict is empty, and the caller then leaves out the "; " too.
  if (!match.rehearsal) return "";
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
  return "a clean would fail" + (place.empty() ? "" : " " + place) + ": " +
         (outcome.reason.empty() ? review.run.message : outcome.reason);
}

}  // namespace

std::string DescribeIdentification(const std::string& name, const packet::Packet& file,
                                   const std::vector<FormatMatch>& ranking) {
  std::string text = OneLine(name) + ": " + std::to_string(packet::FieldPositions(file).size()) +
                     " fields, " + std::to_string(packet::VisibleRecords(file).size()) +
                     " records; the formats from the best fit:\n";
  std::string succeed;
  for (size_t i = 0; i < ranking.size(); ++i) {
    const FormatMatch& match = ranking[i];
    const std::string rank = std::to_string(i + 1);
    // Right-aligns the rank: 7 gets three spaces, 12 gets two. The cap at 3 keeps the unsigned
    // subtraction from wrapping, so longer ranks still get one space.
    text += std::string(4 - std::min<size_t>(rank.size(), 3), ' ') + rank + ". " +
            FormatLabel(match.format) + ": " + OneLine(MatchSummary(match));
    const std::string verdict = CleanVerdict(match);
    if (!verdict.empty()) text += "; " + OneLine(verdict);
    text += "\n";
    if (match.rehearsal && match.rehearsal->outcome.result == cleaning::CleanResult::kCleaned) {
      succeed += (succeed.empty() ? "" : ", ") + FormatLabel(match.format);
    }
  }
  text += "a clean would succeed with: " + (succeed.empty() ? "no format" : succeed) + "\n";
  return text;
}

}  // namespace tambrel::tools
