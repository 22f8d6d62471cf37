#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleaning/CleanRun.h"
#include "dataset/TextForms.h"
#include "packet/Packet.h"
#include "platform/FileSystem.h"
#include "platform/OverlayFileSystem.h"
#include "review/PacketComparison.h"

namespace tambrel::review {

// One field position of a file beside the same position of a template.
struct FieldPair {
  size_t position = 0;
  const packet::FieldDef* file_field = nullptr;      // null: the file has no field here
  const packet::FieldDef* template_field = nullptr;  // null: the template lacks it, and a
                                                     // clean of any record fails here

  bool HasBoth() const { return file_field != nullptr && template_field != nullptr; }

  // Both fields are there and differ in their name (exact bytes), kind, or
  // size (packet::FieldSize).
  bool NameDiffers() const { return HasBoth() && file_field->name != template_field->name; }
  bool KindDiffers() const { return HasBoth() && file_field->kind != template_field->kind; }
  bool SizeDiffers() const {
    return HasBoth() && packet::FieldSize(*file_field) != packet::FieldSize(*template_field);
  }
};

// The positions of both packets side by side, as a clean pairs them.
std::vector<FieldPair> PairFields(const packet::Packet& file, const packet::Packet& templ);

// What tambrel-clean tells about one file: how the clean (or its dry run)
// ended and, where asked for, how the fields pair and what changed.
struct CleanReview {
  std::string file;
  int format = -1;
  bool dry_run = false;
  cleaning::CleanRun run;

  // Dry run, and a clean that failed on a record: the pairing, or why it
  // could not be made (the file or the
  // template cannot be read).
  std::vector<FieldPair> pairing;
  std::string pairing_failure;

  // After a clean or a dry run that succeeded, when asked for: the records
  // before against the records after, or why they could not be read.
  std::optional<PacketComparison> changes;
  std::string changes_failure;

  // The packets the pairing and the comparison point into.
  std::shared_ptr<packet::Packet> file_packet, template_packet, cleaned_packet;

  bool cleaned() const { return run.outcome.result == cleaning::CleanResult::kCleaned; }
};

// Rehearses the clean of `file` with format `format`: the real clean runs on
// `overlay`, so it makes every check and copies every record as the clean
// would, but no file or name on disk changes, and what it would have changed
// stays in the overlay for the next files of the same run (a second clean of
// one file meets the first one's backup). Then it pairs the file's fields
// with the template's and, when the rehearsal succeeded, compares the file's
// records with those of the bytes the clean would have written. Those bytes
// are then released from the overlay (OverlayFileSystem::ReleaseBytes)
// unless `keep_written`: a later clean of the same name in the run reads
// them. Stopped by a stop request at any point, it foresees nothing: the
// outcome is kStopped, with no message, reason or changes. `observer` may
// be null. `locking` as for cleaning::CleanContext: a caller that rehearsed
// the recovery of a killed clean first holds the name's lock (taken on the
// file system below the overlay).
CleanReview DryRunClean(OverlayFileSystem& overlay, const dataset::TextForms& text_forms,
                        int format, const std::string& file,
                        cleaning::TransferObserver* observer, bool keep_written = false,
                        cleaning::NameLocking locking = {});

// Cleans `file` as the window does. With `compare`, a successful clean is
// followed by reading the backup and the cleaned file and comparing them
// (only read: neither changes). A clean that failed on a record reads the
// restored file and the template for the pairing, so that the failure names
// its field. `observer` may be null; `locking` as for DryRunClean.
CleanReview CleanFile(FileSystem& fs, const dataset::TextForms& text_forms, int format,
                      const std::string& file, bool compare,
                      cleaning::TransferObserver* observer,
                      cleaning::NameLocking locking = {});

// Where in the records a failed clean stood, as words for people: "at
// record 3, field 2" (with the pairing of a dry run, "at record 3, field 2
// 'Alto' -> 'Largura'") or "at record 3, posting it"; empty when the clean
// did not fail inside the record loop (the reason names the file then).
std::string FailurePlace(const CleanReview& review);

}  // namespace tambrel::review
