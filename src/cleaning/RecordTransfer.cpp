#include "cleaning/RecordTransfer.h"

#include "base/StopRequest.h"

namespace tambrel::cleaning {

void StopIfRequested() {
  if (StopRequested() != 0) throw CleanStopped();
}

std::string BackupName(const std::string& file_name) { return file_name + ".bkp"; }

void TransferRecords(const DialogFileName& dialog, dataset::TClientDataSet& reading,
                     dataset::TClientDataSet& writing) {
  reading.SetFileName(BackupName(dialog.FileName()));
  writing.SetFileName(dialog.FileName());
  reading.Open();
  writing.Open();
  reading.First();

  // The count is read once and steers the loop alone: no end-of-data test.
  const int count = reading.RecordCount();
  std::string text;  // reused for every value
  for (int record = 0; record < count; ++record) {
    StopIfRequested();
    writing.Insert();
    const int fields = reading.FieldCount();  // read anew in every pass, after the insert
    for (int i = 0; i < fields; ++i) {
      reading.Fields(i).GetText(&text);  // the reading side first
      writing.Fields(i).SetAsString(text);
    }
    writing.Post();
    reading.Next();
  }

  reading.Close();
  writing.Close();
}

}  // namespace tambrel::cleaning
