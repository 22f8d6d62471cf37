#pragma once

#include <string>

#include "review/CleanReview.h"

namespace tambrel::tools {

// One line of JSON (no line end) for `tambrel-clean --json`: an object
// with what the text report tells of the file, for scripts.
//   file, format {index, name}, dry_run
//   file_hex     null when the file's name is UTF-8; else its exact bytes
//                as lowercase hex, for a script to find the file again
//   outcome      "cleaned", "refused", "failed" or "stopped" (for a dry
//                run: how the clean would end; "stopped" when the dry run
//                itself was interrupted, which then foresees nothing)
//   message      the window's message, exactly ("" for a stop)
//   step, reason the failed step and the system's or dataset's reason, or null
//   failure      null, or {stage, record (from 1), position, field (the
//                file's field at that position)}: where in the records the
//                clean failed
//   restored, data_name, restore_reason   as the failure line tells them
//   recovery     null, or {result, note, data_name}: what was first done with
//                the journal of an interrupted clean of this name (result
//                "dropped", "rolled back" or "in doubt")
//   records      the records the clean copies (known once both files are
//                open), or null
//   pairing      dry run only: [{position, file: {name, kind, size} | null,
//                template: {...} | null}]
//   changes      null, or {equal, changed_values, old_records, new_records,
//                old_positions, new_positions, fields: [{position,
//                old_name, new_name, changed, causes: [{cause, label,
//                count, first: {record, before, after}}], examples: [...]}],
//                definitions: [{position, old, new, differs, moves_values}]}
//                where old and new are {name, kind, size, decimals,
//                attributes: [words]}, differs lists "name", "kind", "size",
//                "decimals", "attributes", and moves_values is true when
//                the position's values land under another name or kind
//   changes_failure  why the changes are not known, or null
// Texts that are not valid UTF-8 (a file name on Linux) have each bad byte
// replaced by U+FFFD; file_hex keeps the name's bytes.
std::string CleanJsonLine(const review::CleanReview& review, int stop_reason);

// One line of JSON for `tambrel-clean --recover`: {file, file_hex, recovery (as
// above; null when there was no journal), message (in doubt only)}.
std::string RecoveryJsonLine(const std::string& file, const cleaning::Recovery& recovery);

// `--format auto` found no one format: the same keys, with outcome
// "refused", the reason as the message, and null where nothing ran.
std::string RefusedJsonLine(const std::string& file, bool dry_run, const std::string& message);

}  // namespace tambrel::tools
