#pragma once

#include <string>

#include "cleaning/CleanOperation.h"
#include "cleaning/RecordTransfer.h"
#include "dataset/TextForms.h"
#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// Everything one clean ended with, for callers without a window.
struct CleanRun {
  CleanOutcome outcome;
  std::string message;       // the one message the clean showed (empty for a stop)
  TransferPosition position;  // where the record transfer stood at the end
};

// Cleans `file` with format `format` exactly as the window's button does
// (Clean), on datasets of the window's names made for this run, and keeps
// the message instead of showing it. On an OverlayFileSystem this is the
// dry run: the same steps, with every change kept in the overlay. Raises
// nothing that Clean would not. `observer` may be null. `locking` as for
// CleanContext.
CleanRun RunClean(FileSystem& fs, const dataset::TextForms& text_forms, int format,
                  const std::string& file, TransferObserver* observer = nullptr,
                  NameLocking locking = {});

}  // namespace tambrel::cleaning
