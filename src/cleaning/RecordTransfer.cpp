#include "cleaning/RecordTransfer.h"

#include "base/StopRequest.h"

namespace tambrel::cleaning {

void StopIfRequested() {
  if (StopRequested() != 0) throw CleanStopped();
}

std::string BackupName(const std::string& file_name) { return file_name + ".bkp"; }

void TransferRecords(const DialogFileName& dialog, dataset::TClientDataSet& reading,
                     dataset::TClientDataSet& writing, TransferPosition* position,
                     TransferObserver* observer) {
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
  at.stage = Stage::kCopying;
  if (observer != nullptr) observer->RecordsCopied(0, count);
  std::string text;  // reused for every value
  // The loop's own counters, written out only when a step throws: the
  // position costs nothing per value.
  int record = 0;
  int field = -1;
  try {
    for (; record < count; ++record) {
      StopIfRequested();
      field = -1;
      writing.Insert();
      const int fields = reading.FieldCount();  // read anew in every pass, after the insert
      for (field = 0; field < fields; ++field) {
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
    throw;
  }
  if (observer != nullptr) {
    if (count % TransferObserver::kReportStride != 0) observer->RecordsCopied(count, count);
    observer->Writing();
  }

  at.stage = Stage::kClosing;
  reading.Close();
  writing.Close();
  at.stage = Stage::kDone;
}

}  // namespace tambrel::cleaning
