#include "review/FormatIdentification.h"

#include <algorithm>
#include <cstdlib>

#include "cleaning/CleanLock.h"
#include "cleaning/CleanMessages.h"
#include "cleaning/CleanRecovery.h"
#include "cleaning/FormatCatalogue.h"
#include "packet/PacketCodec.h"
#include "platform/OverlayFileSystem.h"
#include "review/CleanReview.h"
#include "review/DefinitionComparison.h"
#include "review/PacketComparison.h"

namespace tambrel::review {
namespace {

using cleaning::AllFormats;
using cleaning::kFormatCount;

bool SameSize(const packet::FieldDef& a, const packet::FieldDef& b) {
  return packet::FieldSize(a) == packet::FieldSize(b) &&
         packet::FieldDecimals(a) == packet::FieldDecimals(b);
}

FormatMatch Score(int format, const packet::Packet& file, const packet::Packet& templ) {
  FormatMatch match;
  match.format = format;
  const std::vector<size_t> ours = packet::FieldPositions(file);
  const std::vector<size_t> theirs = packet::FieldPositions(templ);
  match.file_positions = ours.size();
  match.template_positions = theirs.size();
  const size_t shared = std::min(ours.size(), theirs.size());
  for (size_t i = 0; i < shared; ++i) {
    const packet::FieldDef& a = file.fields[ours[i]];
    const packet::FieldDef& b = templ.fields[theirs[i]];
    const bool kind = a.kind == b.kind;
    const bool name = a.name == b.name;
    const bool size = SameSize(a, b);
    // A kind that differs is what makes a clean fail or change values; a
    // name or a size that differs is what a renamed or widened field shows.
    match.score += (kind ? 4 : 0) + (name ? 2 : 0) + (size ? 1 : 0);
    if (kind) ++match.same_kind;
    if (kind && name && size) ++match.matching;
  }
  const size_t apart = std::max(ours.size(), theirs.size()) - shared;
  match.score -= static_cast<int>(4 * apart);
  match.exact = apart == 0 && match.matching == shared;
  return match;
}

// What a rehearsal that succeeded would change, from its comparison.
CleanChanges ChangesOfClean(const CleanReview& review) {
  CleanChanges changes;
  if (!review.changes || !review.file_packet || !review.cleaned_packet) return changes;
  changes.known = true;
  const PacketComparison& comparison = *review.changes;
  changes.values = comparison.changed_values();
  for (const DefinitionDifference& difference :
       CompareDefinitions(*review.file_packet, *review.cleaned_packet)) {
    if (difference.name) ++changes.renamed;
    if (difference.kind) ++changes.other_kind;
  }
  const auto apart = [](size_t a, size_t b) { return a > b ? a - b : 0; };
  changes.added = apart(comparison.new_positions, comparison.old_positions);
  changes.dropped = apart(comparison.old_positions, comparison.new_positions);
  changes.records_apart = apart(comparison.old_records, comparison.new_records) +
                          apart(comparison.new_records, comparison.old_records);
  return changes;
}

}  // namespace

std::string FormatShortName(int format) {
  const std::string_view caption = AllFormats()[static_cast<size_t>(format)].caption;
  return std::string(caption.substr(0, caption.find(' ')));
}

std::string FormatLabel(int format) { return std::to_string(format) + " " + FormatShortName(format); }

std::vector<FormatMatch> RankFormats(FileSystem& fs, const packet::Packet& file) {
  std::vector<FormatMatch> ranking;
  for (int format = 0; format < kFormatCount; ++format) {
    std::string path;
    packet::Packet templ;
    Status status = cleaning::TemplatePath(fs, format, &path);
    if (status.ok()) status = packet::LoadPacketFile(fs, path, &templ);
    if (!status.ok()) {
      FormatMatch unreadable;
      unreadable.format = format;
      unreadable.failure = packet::LoadFailureText(path, status);
      ranking.push_back(std::move(unreadable));
      continue;
    }
    ranking.push_back(Score(format, file, templ));
  }
  std::stable_sort(ranking.begin(), ranking.end(), [](const FormatMatch& a, const FormatMatch& b) {
    if (a.failure.empty() != b.failure.empty()) return a.failure.empty();
    if (a.exact != b.exact) return a.exact;
    return a.score > b.score;
  });
  return ranking;
}

std::string MatchSummary(const FormatMatch& match) {
  if (!match.failure.empty()) return "template unreadable: " + match.failure;
  if (match.exact) return "exact";
  std::string text = std::to_string(match.matching) + " of " +
                     std::to_string(match.file_positions) + " positions match, " +
                     std::to_string(match.same_kind) + " of the same kind";
  if (match.template_positions != match.file_positions) {
    text += "; the template has " + std::to_string(match.template_positions);
  }
  return text;
}

Status IdentifyFormat(FileSystem& fs, const dataset::TextForms& text_forms,
                      const std::string& name, std::vector<FormatMatch>* ranking,
                      packet::Packet* file) {
  // The rehearsals run under the name's lock, as the cleans they rehearse
  // would: taken once, here, for all of them. A lock that cannot be made
  // (a folder without write rights) is each rehearsal's to meet.
  std::unique_ptr<FileLock> lock;
  const Status locked = cleaning::LockClean(fs, name, cleaning::kLockWait, &lock);
  if (locked.code() == Status::Code::kInUse) {
    return Status::InUse(cleaning::BeingCleanedMessage(name));
  }
  OverlayFileSystem held(fs);
  // After a killed clean the user's data may be under the backup name: what
  // is identified is what the clean would meet once it has rolled back.
  const cleaning::Recovery recovery = cleaning::RecoverInterruptedClean(held, name);
  if (recovery.result == cleaning::Recovery::Result::kInDoubt) {
    return Status::IOError(recovery.message);
  }
  // The file is read once: every rehearsal opens the same held bytes, and
  // while `file` holds their records they are not checked again.
  // A file that cannot be read fails the load below the same way.
  if (recovery.result == cleaning::Recovery::Result::kNone) (void)held.HoldFile(name);
  if (const Status loaded = packet::LoadPacketFile(held, name, file); !loaded.ok()) return loaded;
  *ranking = RankFormats(fs, *file);
  for (FormatMatch& match : *ranking) {
    // Each rehearsal compares its records as it writes them: no would-be
    // file is held, and none outlives its rehearsal.
    OverlayFileSystem overlay(static_cast<FileSystem&>(held));
    const CleanReview review =
        DryRunClean(overlay, text_forms, match.format, name, nullptr, /*keep_written=*/false,
                    cleaning::NameLocking{.held = locked.ok()});
    match.rehearsal = review.run;
    if (review.cleaned()) match.changes = ChangesOfClean(review);
  }
  return Status::Ok();
}

Status ChooseFormat(FileSystem& fs, const std::string& name, int* format) {
  packet::Packet file;
  if (const Status loaded = packet::LoadPacketFile(fs, name, &file); !loaded.ok()) {
    return Status::InvalidArgument("cannot read it: " + packet::LoadFailureText(name, loaded));
  }
  const std::vector<FormatMatch> ranking = RankFormats(fs, file);
  std::vector<int> exact;
  for (const FormatMatch& match : ranking) {
    if (match.exact) exact.push_back(match.format);
  }
  if (exact.size() == 1) {
    *format = exact.front();
    return Status::Ok();
  }
  std::string message;
  if (exact.empty()) {
    message = "no format matches its fields; closest:";
    for (size_t i = 0; i < ranking.size() && i < 3 && ranking[i].failure.empty(); ++i) {
      message += (i == 0 ? " " : "; ") + FormatLabel(ranking[i].format) + ": " +
                 MatchSummary(ranking[i]);
    }
  } else {
    message = std::to_string(exact.size()) + " formats match its fields:";
    for (size_t i = 0; i < exact.size(); ++i) message += (i == 0 ? " " : ", ") + FormatLabel(exact[i]);
  }
  return Status::InvalidArgument(message + "; choose one with --format");
}

}  // namespace tambrel::review
