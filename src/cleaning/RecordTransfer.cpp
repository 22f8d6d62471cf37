#include "cleaning/RecordTransfer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/StopRequest.h"
#include "dataset/RecordByteRoute.h"
#include "dataset/RecordBytesAhead.h"
#include "dataset/TransferStep.h"

namespace tambrel::cleaning {

void StopIfRequested() {
  if (StopRequested() != 0) throw CleanStopped();
}

std::string BackupName(const std::string& file_name) { return file_name + ".bkp"; }

void TransferRecords(const DialogFileName& dialog, dataset::TClientDataSet& reading,
                     dataset::TClientDataSet& writing, TransferPosition* position,
                     TransferObserver* observer, TransferRoute route, int workers) {
  using Stage = TransferPosition::Stage;
  TransferPosition unwatched;
  TransferPosition& at = position != nullptr ? *position : unwatched;
  at = TransferPosition();

  reading.SetFileName(BackupName(dialog.FileName()));
  writing.SetFileName(dialog.FileName());
  at.stage = Stage::kOpeningBackup;
  reading.Open();
  at.stage = Stage::kOpeningFile;
  writing.Open();
  reading.First();

  // The count is read once and steers the loop alone: no end-of-data test.
  const int count = reading.RecordCount();
  at.records = count;
  // Lets a large fresh file take its records as they come.
  writing.AnnounceInserts(static_cast<size_t>(count), reading.WidestFileSize());
  at.stage = Stage::kCopying;
  if (observer != nullptr) {
    observer->Transferring(reading, writing);
    observer->RecordsCopied(0, count);
  }
  // One step per position both sides have; beyond those the text route
  // fails as it always has, on the reading side's value or the writing
  // side's missing field.
  std::vector<dataset::TransferStep> plan;
  if (route != TransferRoute::kThroughText) {
    const int paired = std::min(reading.FieldCount(), writing.FieldCount());
    plan.reserve(static_cast<size_t>(paired));
    for (int f = 0; f < paired; ++f) {
      plan.emplace_back(reading.Forms(), reading.Fields(f).Shape(), writing.Forms(),
                        writing.Fields(f).Shape());
    }
  }
  const int planned = static_cast<int>(plan.size());
  // The byte route writes records into the file as they come, from the
  // first, so that their bytes go straight to it.
  std::optional<dataset::RecordByteRoute> bytes;
  if (route == TransferRoute::kBytes) {
    bytes.emplace(reading, writing, plan);
    if (!bytes->usable() || !writing.WriteInsertsAsTheyCome()) bytes.reset();
  }
  // Large transfers build those bytes ahead on other threads; the records
  // are still posted here, one by one and in order.
  std::optional<dataset::RecordBytesAhead> ahead;
  if (bytes) {
    const int threads =
        workers < 0 ? dataset::WorkersForRecords(static_cast<size_t>(count)) : workers;
    const packet::RecordSource* source = reading.CurrentSource();
    if (threads > 0 && source != nullptr) {
      // Small chunks for a small transfer, so that the first is soon there.
      const size_t chunk = std::clamp<size_t>(static_cast<size_t>(count) / 32, 64,
                                              dataset::RecordBytesAhead::kChunkRecords);
      ahead.emplace(
          *bytes, *source,
          [&reading, source](size_t shown) { return reading.ShownRecordOf(*source, shown); },
          static_cast<size_t>(count), threads, chunk);
    }
  }
  std::string_view built;
  std::vector<packet::HeldCell> cells;  // reused for every record
  std::string stored;
  std::string text;  // reused for every value
  // The loop's own counters, written out only when a step throws: the
  // position costs nothing per value.
  int record = 0;
  int field = -1;
  int as_stored_bytes = 0;
  try {
    for (; record < count; ++record) {
      StopIfRequested();
      field = -1;
      if (bytes) {
        const packet::RecordSource* source = ahead ? nullptr : reading.CurrentSource();
        const bool posted = ahead ? ahead->Take(static_cast<size_t>(record), &built) &&
                                        writing.PostStoredRecord(built)
                                  : source != nullptr && reading.CurrentStoredCells(&cells) &&
                                        bytes->Build(*source, cells, &stored) &&
                                        writing.PostStoredRecord(stored);
        if (posted) {
          ++as_stored_bytes;
          reading.Next();
          if (observer != nullptr && (record + 1) % TransferObserver::kReportStride == 0) {
            observer->RecordsCopied(record + 1, count);
          }
          continue;
        }
      }
      writing.Insert();
      const int fields = reading.FieldCount();  // read anew in every pass, after the insert
      for (field = 0; field < fields; ++field) {
        if (field < planned) {
          writing.Fields(field).AssignThrough(reading.Fields(field),
                                              plan[static_cast<size_t>(field)], &text);
          continue;
        }
        reading.Fields(field).GetText(&text);  // the reading side first
        writing.Fields(field).SetAsString(text);
      }
      field = -1;
      writing.Post();
      reading.Next();
      if (observer != nullptr && (record + 1) % TransferObserver::kReportStride == 0) {
        observer->RecordsCopied(record + 1, count);
      }
    }
  } catch (...) {
    at.record = record;
    at.field = field;
    at.records_as_stored_bytes = as_stored_bytes;
    throw;
  }
  at.records_as_stored_bytes = as_stored_bytes;
  // The workers read the backup's records: they end before its dataset goes.
  ahead.reset();
  if (observer != nullptr) {
    if (count % TransferObserver::kReportStride != 0) observer->RecordsCopied(count, count);
    observer->Writing();
  }

  at.stage = Stage::kClosing;
  // The records came from the backup's bytes: a mapping of the file that
  // lost its lease meanwhile no longer vouches for them.
  reading.CheckReadBytesStillAsRead();
  // The backup is only read: its dataset goes without writing, so that no
  // step of a clean can write under the backup name, even where another
  // program took the backup away meanwhile.
  reading.Discard();
  writing.Close();
  at.stage = Stage::kDone;
}

}  // namespace tambrel::cleaning
