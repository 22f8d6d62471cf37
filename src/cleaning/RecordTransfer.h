#pragma once

#include "cleaning/CleanPorts.h"
#include "dataset/ClientDataSet.h"

namespace tambrel::cleaning {

// The backup name of a file name: ".bkp" appended to the whole name.
std::string BackupName(const std::string& file_name);

// Copies every record of the backup into the fresh file: opens `reading` on
// the backup name (formed here from the dialog's file name) and `writing` on
// the dialog's file name, inserts into `writing` one record per record that
// `reading` shows, copying every field by position as text, and closes both,
// which writes the fresh file. Throws EDatabaseError (or whatever a step
// raises) on the first failure and leaves both datasets as the failing step
// left them: the caller discards them.
void TransferRecords(const DialogFileName& dialog, dataset::TClientDataSet& reading,
                     dataset::TClientDataSet& writing);

}  // namespace tambrel::cleaning
