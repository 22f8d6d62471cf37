#include "review/CleanReview.h"

#include <algorithm>
#include <memory>

#include "base/StopRequest.h"
#include "cleaning/FormatCatalogue.h"
#include "cleaning/RecordTransfer.h"
#include "packet/BinaryCodec.h"
#include "packet/PacketCodec.h"

namespace tambrel::review {
namespace {

using cleaning::TransferPosition;

std::shared_ptr<packet::Packet> Load(FileSystem& fs, const std::string& name,
                                     std::string* failure) {
  auto packet = std::make_shared<packet::Packet>();
  const Status loaded = packet::LoadPacketFile(fs, name, packet.get());
  if (loaded.ok()) return packet;
  if (failure->empty()) *failure = packet::LoadFailureText(name, loaded);
  return nullptr;
}

// Compares the backup a clean left with the cleaned file.
void CompareAfterClean(FileSystem& fs, CleanReview* review) {
  auto before = Load(fs, cleaning::BackupName(review->file), &review->changes_failure);
  review->cleaned_packet = Load(fs, review->file, &review->changes_failure);
  if (!before || !review->cleaned_packet) return;
  review->file_packet = std::move(before);
  review->changes = ComparePackets(*review->file_packet, *review->cleaned_packet);
}

// Reads `file_name` (the user's file, wherever the clean left it) unless
// the review holds its packet already, and the template, and pairs their
// fields; says why in `pairing_failure` when one cannot be read.
void PairWithTemplate(FileSystem& fs, const std::string& file_name, CleanReview* review) {
  std::string template_path;
  if (!review->file_packet) review->file_packet = Load(fs, file_name, &review->pairing_failure);
  if (const Status found = cleaning::TemplatePath(fs, review->format, &template_path);
      !found.ok()) {
    if (review->pairing_failure.empty()) review->pairing_failure = found.message();
  } else {
    review->template_packet = Load(fs, template_path, &review->pairing_failure);
  }
  if (review->file_packet && review->template_packet) {
    review->pairing = PairFields(*review->file_packet, *review->template_packet);
  }
}

// Follows the records a rehearsed clean writes into a fresh binary file as
// it writes them, comparing each with the record it was copied from; once
// they are followed, the would-be file's bytes need not be held (unless a
// later clean of the run reads them). Tells `forward` the progress.
class FollowedRecords final : public cleaning::TransferObserver, public packet::WrittenRecordTap {
 public:
  FollowedRecords(OverlayFileSystem& overlay, cleaning::TransferObserver* forward,
                  bool keep_written)
      : overlay_(overlay), forward_(forward), keep_written_(keep_written) {}

  void Transferring(dataset::TClientDataSet& reading, dataset::TClientDataSet& writing) override {
    if (forward_ != nullptr) forward_->Transferring(reading, writing);
    // The written records are the fresh file's records, in order, only
    // when the template brings none of its own.
    const packet::Packet& fresh = writing.HeldPacket();
    if (!fresh.records.empty()) return;
    // A copy that shares the records read in place: they outlive the
    // reading dataset, for the comparison and the pairing after it.
    old_packet_ = std::make_shared<packet::Packet>(reading.HeldPacket());
    written_header_ = std::make_shared<packet::Packet>();
    written_header_->fields = fresh.fields;
    written_header_->form = packet::PacketForm::kBinary;
    // Compared on a thread of its own while the rehearsal goes on.
    comparison_.emplace(*old_packet_, *written_header_, 3,
                        WrittenRecordComparison::Where::kOnItsOwnThread);
    written_name_ = writing.FileName();
    writing.SetWrittenRecordTap(this);
  }
  void RecordsCopied(int done, int total) override {
    if (forward_ != nullptr) forward_->RecordsCopied(done, total);
  }
  void Writing() override {
    if (forward_ != nullptr) forward_->Writing();
  }

  void RecordWritten(std::string_view record) override {
    if (!followed_) {
      followed_ = true;
      if (!keep_written_) overlay_.DropBytesWrittenTo(written_name_);
    }
    comparison_->RecordWritten(record);
  }

  // Whether the records went by this way: then the would-be file may not
  // be held, and the comparison is made here.
  bool followed() const { return followed_; }
  // The name the records were written under, once followed.
  const std::string& written_name() const { return written_name_; }

  // After a rehearsal that succeeded, the comparison of every record it
  // read with the one it wrote, into `review`.
  void Finish(CleanReview* review) {
    const size_t read = packet::VisibleRecords(*old_packet_).size();
    review->file_packet = old_packet_;
    review->cleaned_packet = written_header_;
    if (comparison_->records_written() != read) {
      review->changes_failure = review->file + ": the clean would write " +
                                std::to_string(comparison_->records_written()) +
                                " records for the " + std::to_string(read) + " it read";
      return;
    }
    review->changes = comparison_->Finish();
    if (!review->changes) {
      review->changes_failure = packet::LoadFailureText(
          review->file, Status::InvalidArgument(review->file + ": " + comparison_->failure()));
    }
  }

 private:
  OverlayFileSystem& overlay_;
  cleaning::TransferObserver* forward_;
  bool keep_written_;
  std::shared_ptr<packet::Packet> old_packet_, written_header_;
  std::optional<WrittenRecordComparison> comparison_;
  std::string written_name_;
  bool followed_ = false;
};

}  // namespace

std::vector<FieldPair> PairFields(const packet::Packet& file, const packet::Packet& templ) {
  const std::vector<size_t> ours = packet::FieldPositions(file);
  const std::vector<size_t> theirs = packet::FieldPositions(templ);
  std::vector<FieldPair> pairs(std::max(ours.size(), theirs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    pairs[i].position = i;
    if (i < ours.size()) pairs[i].file_field = &file.fields[ours[i]];
    if (i < theirs.size()) pairs[i].template_field = &templ.fields[theirs[i]];
  }
  return pairs;
}

CleanReview DryRunClean(OverlayFileSystem& overlay, const dataset::TextForms& text_forms,
                        int format, const std::string& file,
                        cleaning::TransferObserver* observer, bool keep_written,
                        cleaning::NameLocking locking) {
  CleanReview review;
  review.file = file;
  review.format = format;
  review.dry_run = true;
  FollowedRecords followed(overlay, observer, keep_written);
  review.run = cleaning::RunClean(overlay, text_forms, format, file, &followed, locking);
  // Followed records asked the overlay not to hold the file they went to,
  // whether the rehearsal then wrote it or not.
  if (followed.followed() && !keep_written) overlay.ReleaseBytes(followed.written_name());
  if (review.cleaned() && followed.followed()) {
    followed.Finish(&review);
  } else if (review.cleaned()) {
    // Decoded where the overlay holds them, and then let go unless a later
    // clean of the run needs them: never a second copy of the would-be file.
    SharedBytes written;
    if (overlay.ChangedBytes(file) && overlay.ReadSharedFile(file, &written).ok()) {
      // The packet reads its records from the bytes the overlay holds.
      auto cleaned = std::make_shared<packet::Packet>();
      const packet::DecodeResult decoded =
          packet::DecodePacketInPlace(std::move(written), cleaned.get());
      if (decoded.ok) {
        review.cleaned_packet = std::move(cleaned);
      } else {
        review.changes_failure = packet::LoadFailureText(
            file, Status::InvalidArgument(file + ": " + decoded.Describe()));
      }
    } else {
      review.changes_failure = file + ": the bytes the clean would write are not held";
    }
    if (!keep_written) overlay.ReleaseBytes(file);
  }
  // The overlay shows the folder as the clean left it: after a clean, the
  // user's file under the backup name; else the file where it was.
  PairWithTemplate(overlay, review.cleaned() ? cleaning::BackupName(file) : file, &review);
  // Unless compared as the records were written (or found not comparable).
  if (!review.changes && review.changes_failure.empty()) {
    if (review.file_packet && review.cleaned_packet) {
      review.changes = ComparePackets(*review.file_packet, *review.cleaned_packet);
    } else if (review.cleaned()) {
      review.changes_failure = review.pairing_failure;
    }
  }
  if (StopRequested() != 0) {
    // A rehearsal cut short foresees nothing, however far it came.
    review.run.outcome.result = cleaning::CleanResult::kStopped;
    review.run.outcome.failed_step.clear();
    review.run.outcome.reason.clear();
    review.run.message.clear();
    review.changes.reset();
    review.changes_failure.clear();
  }
  return review;
}

CleanReview CleanFile(FileSystem& fs, const dataset::TextForms& text_forms, int format,
                      const std::string& file, bool compare,
                      cleaning::TransferObserver* observer, cleaning::NameLocking locking) {
  CleanReview review;
  review.file = file;
  review.format = format;
  review.run = cleaning::RunClean(fs, text_forms, format, file, observer, locking);
  if (compare && review.cleaned()) CompareAfterClean(fs, &review);
  // A record that could not be copied is named by its field, as a dry run
  // names it: the file is back under its name by now.
  if (review.run.outcome.result == cleaning::CleanResult::kFailed &&
      review.run.position.stage == TransferPosition::Stage::kCopying && StopRequested() == 0) {
    PairWithTemplate(fs, file, &review);
  }
  return review;
}

std::string FailurePlace(const CleanReview& review) {
  const TransferPosition& at = review.run.position;
  if (review.run.outcome.result != cleaning::CleanResult::kFailed ||
      at.stage != TransferPosition::Stage::kCopying) {
    return "";
  }
  std::string place = "at record " + std::to_string(at.record + 1);
  if (at.field < 0) return place + ", posting it";
  place += ", field " + std::to_string(at.field);
  const size_t position = static_cast<size_t>(at.field);
  const packet::FieldDef* from = nullptr;
  const packet::FieldDef* to = nullptr;
  if (position < review.pairing.size()) {
    from = review.pairing[position].file_field;
    to = review.pairing[position].template_field;
  }
  if (from != nullptr) {
    place += " '" + from->name + "' -> " + (to != nullptr ? "'" + to->name + "'" : "none");
  }
  return place;
}

}  // namespace tambrel::review
