#pragma once

#include <stdexcept>

#include "base/StopRequest.h"
#include "cleaning/CleanPorts.h"
#include "dataset/ClientDataSet.h"

namespace tambrel::cleaning {

// The backup name of a file name: ".bkp" appended to the whole name.
std::string BackupName(const std::string& file_name);

// Raised where a clean notices a pending stop request (base/StopRequest.h).
class CleanStopped : public std::runtime_error {
 public:
  CleanStopped() : std::runtime_error(kStoppedOnRequest) {}
};

// Throws CleanStopped when a stop request is pending.
void StopIfRequested();

// Where a transfer stands. The transfer keeps it up to date, so that after a
// failure the caller can tell which step, record and field it was at.
struct TransferPosition {
  enum class Stage {
    kNotStarted,
    kOpeningBackup,  // loading the backup
    kOpeningFile,    // loading the fresh file (the template's copy)
    kCopying,        // inside the record loop
    kClosing,        // closing both, which writes the fresh file
    kDone,
  };
  Stage stage = Stage::kNotStarted;
  int records = -1;  // the backup's record count, once both are open
  int record = -1;   // while copying: the record, from 0
  int field = -1;    // while copying: the field position, or -1 at the insert or the post
  // How many of the records copied so far went across as stored bytes
  // (TransferRoute::kBytes); the others took the planned route.
  int records_as_stored_bytes = 0;
};

// Told how far a transfer has come, for a progress display.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // Called once, when both datasets are open and the records are
  // announced, before any record is copied: for an observer that follows
  // the records as they are written (TClientDataSet::SetWrittenRecordTap).
  virtual void Transferring(dataset::TClientDataSet& reading, dataset::TClientDataSet& writing) {
    (void)reading;
    (void)writing;
  }
  // Called when the loop starts (done = 0), after every kReportStride
  // records and after the last one.
  virtual void RecordsCopied(int done, int total) = 0;
  // Called after the loop, before the fresh file is written.
  virtual void Writing() = 0;
  static constexpr int kReportStride = 1024;
};

// How a transfer copies a value. All give the same bytes and the same
// failures; the planned route works out once per field position what the
// text route does to a value of that pair of fields (dataset/TransferStep.h)
// and makes no text where it knows the result; the byte route, between two
// binary packets stored alike, copies a record's stored bytes where the
// planned route would give them back unchanged (dataset/RecordByteRoute.h)
// and takes the planned route for every other record. The text route is
// kept as the reference they are checked against.
enum class TransferRoute { kBytes, kPlanned, kThroughText };

// Copies every record of the backup into the fresh file: opens `reading` on
// the backup name (formed here from the dialog's file name) and `writing` on
// the dialog's file name, inserts into `writing` one record per record that
// `reading` shows, copying every field by position as text, then closes
// `reading` without writing anything (the backup is only read) and closes
// `writing`, which writes the fresh file. Before each record it checks for a stop
// request (CleanStopped); the loads and the save check for one themselves
// and fail with it. Throws EDatabaseError (or whatever a step raises) on the
// first failure and leaves both datasets as the failing step left them: the
// caller discards them. `position` and `observer` may be null.
//
// On the byte route, `workers` threads (by default as many as
// dataset::WorkersForRecords says for the count, none for a small
// transfer) build the records' bytes ahead (dataset::RecordBytesAhead);
// the records are posted on the calling thread in order all the same, so
// the bytes written and the first failure (its record and field) do not
// depend on them.
void TransferRecords(const DialogFileName& dialog, dataset::TClientDataSet& reading,
                     dataset::TClientDataSet& writing, TransferPosition* position = nullptr,
                     TransferObserver* observer = nullptr,
                     TransferRoute route = TransferRoute::kBytes, int workers = -1);

}  // namespace tambrel::cleaning
