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

// Copies every record of the backup into the fresh file: opens `reading` on
// the backup name (formed here from the dialog's file name) and `writing` on
// the dialog's file name, inserts into `writing` one record per record that
// `reading` shows, copying every field by position as text, and closes both,
// which writes the fresh file. Before each record it checks for a stop
// request (CleanStopped); the loads and the save check for one themselves
// and fail with it. Throws EDatabaseError (or whatever a step raises) on the
// first failure and leaves both datasets as the failing step left them: the
// caller discards them.
void TransferRecords(const DialogFileName& dialog, dataset::TClientDataSet& reading,
                     dataset::TClientDataSet& writing);

}  // namespace tambrel::cleaning
