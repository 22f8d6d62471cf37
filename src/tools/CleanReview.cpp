/*
 * Runs a clean, real or rehearsed, and gathers what can be told of it in a CleanReview: the
 * outcome, the field pairs and the differences between old and new records. Both kinds go through
 * the same RunClean, the rehearsal on an overlay file system. After a success the backup's
 * contents are compared with the cleaned file. FailurePlace later turns the recorded position, and
 * the pairs if there are any, into text.
 */
#include "tools/CleanReview.h"

#include <algorithm>

#include "cleaning/FormatCatalogue.h"
#include "cleaning/RecordTransfer.h"
#include "packet/PacketCodec.h"
#include "platform/OverlayFileSystem.h"
#include "tools/PacketReport.h"

namespace tambrel::tools {
namespace {

using cleaning::TransferPosition;

std::shared_ptr<packet::Packet> Load(FileSystem& fs, const std::string& name,
                                     std::string* failure) {
  auto packet = std::make_shared<packet::Packet>();
  const Status loaded = packet::LoadPacketFile(fs, name, packet.get());
  if (loaded.ok()) return packet;
  // The first failure is kept, because callers load two files with the same failure text.
  if (failure->empty()) *failure = LoadFailureText(name, loaded);
  return nullptr;
}

// Compares the backup a clean left (as `fs` shows it) with the cleaned file.
void CompareAfterClean(FileSystem& fs, std::shared_ptr<packet::Packet> before,
                       CleanReview* review) {
  // A dry run hands in the packet it has already read; a real clean passes null, and the old
  // records then come from the backup.
  if (!before) before = Load(fs, cleaning::BackupName(review->file), &review->changes_failure);
  review->cleaned_packet = Load(fs, review->file, &review->changes_failure);
  if (!before || !review->cleaned_packet) return;
  // In a dry run this stores the same packet again, so the field pointers in pairing stay valid.
  review->file_packet = std::move(before);
  review->changes = ComparePackets(*review->file_packet, *review->cleaned_packet);
}

}  // namespace

std::vector<FieldPair> PairFields(const packet::Packet& file, const packet::Packet& templ) {
  const std::vector<size_t> ours = packet::FieldPositions(file);
  const std::vector<size_t> theirs = packet::FieldPositions(templ);
  // The longer list sets the count: 9 fields against 11 give 11 pairs, the last two with a
  // template field only.
  std::vector<FieldPair> pairs(std::max(ours.size(), theirs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    pairs[i].position = i;
    // The pairs point into the packets, so both must outlive them; a review holds the two packets
    // beside its pairs.
    if (i < ours.size()) pairs[i].file_field = &file.fields[ours[i]];
    if (i < theirs.size()) pairs[i].template_field = &templ.fields[theirs[i]];
  }
  return pairs;
}

CleanReview DryRunClean(FileSystem& fs, const dataset::TextForms& text_forms, int format,
                        const std::string& file, cleaning::TransferObserver* observer) {
  CleanReview review;
  review.file = file;
  review.format = format;
  review.dry_run = true;
  OverlayFileSystem overlay(fs);
  review.run = cleaning::RunClean(overlay, text_forms, format, file, observer);

  std::string template_path;
  // Read through fs, not the overlay, to get the file as it was before the rehearsal.
  review.file_packet = Load(fs, file, &review.pairing_failure);
  if (const Status found = cleaning::TemplatePath(fs, format, &template_path); !found.ok()) {
    if (review.pairing_failure.empty()) review.pairing_failure = found.message();
  } else {
    review.template_packet = Load(fs, template_path, &review.pairing_failure);
  }
  if (review.file_packet && review.template_packet) {
    review.pairing = PairFields(*review.file_packet, *review.template_packet);
  }
  // The overlay shows the folder as the clean left it: the user's file
  // under the backup name, the bytes it would write under the file's name.
  if (review.cleaned()) CompareAfterClean(overlay, review.file_packet, &review);
  return review;
}

CleanReview CleanFile(FileSystem& fs, const dataset::TextForms& text_forms, int format,
                      const std::string& file, bool compare,
                      cleaning::TransferObserver* observer) {
  CleanReview review;
  review.file = file;
  review.format = format;
  review.run = cleaning::RunClean(fs, text_forms, format, file, observer);
  if (compare && review.cleaned()) CompareAfterClean(fs, nullptr, &review);
  return review;
}

std::string FailurePlace(const CleanReview& review) {
  const TransferPosition& at = review.run.position;
  if (review.run.outcome.result != cleaning::CleanResult::kFailed ||
      at.stage != TransferPosition::Stage::kCopying) {
    return "";
  }
  // Records are counted from 0 and shown from 1, fields are shown as counted: record 4 and field 2
  // give "at record 5, field 2".
  std::string place = "at record " + std::to_string(at.record + 1);
  // Returning here also keeps a negative field from becoming a huge index in the cast below.
  if (at.field < 0) return place + ", posting it";
  place += ", field " + std::to_string(at.field);
  const size_t position = static_cast<size_t>(at.field);
  const packet::FieldDef* from = nullptr;
  const packet::FieldDef* to = nullptr;
  // CleanFile makes no pairs, so after a real clean the place has numbers but no field names.
  if (position < review.pairing.size()) {
    from = review.pairing[position].file_field;
    to = review.pairing[position].template_field;
  }
  if (from != nullptr) {
    place += " '" + from->name + "' -> " + (to != nullptr ? "'" + to->name + "'" : "none");
  }
  return place;
}

}  // namespace tambrel::tools
