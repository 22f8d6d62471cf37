#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"
#include "cleaning/CleanRun.h"
#include "dataset/TextForms.h"
#include "packet/Packet.h"
#include "platform/FileSystem.h"

namespace tambrel::review {

// The word a format goes by, the first of its caption ("Skybox"), and the
// label messages give it: its index and that word ("12 Skybox").
std::string FormatShortName(int format);
std::string FormatLabel(int format);

// What a clean that succeeds would change, the file's records against
// those it would write: the values ComparePackets finds changed, and the
// positions whose values would be held under another name or another kind
// (CompareDefinitions) even where every value stays. A template's size,
// decimals or attributes alone change nothing a reader of the values sees,
// so they are not counted.
struct CleanChanges {
  bool known = false;        // false: the bytes the clean would write could not be read back
  size_t values = 0;         // values that differ
  size_t renamed = 0;        // positions whose field would have another name
  size_t other_kind = 0;     // positions whose field would be of another kind
  size_t added = 0;          // positions the template has beyond the file's
  size_t dropped = 0;        // positions of the file beyond the template's
  size_t records_apart = 0;  // records only one side shows (none in a clean that succeeds)

  // Known to change nothing.
  bool none() const {
    return known && values == 0 && renamed == 0 && other_kind == 0 && added == 0 && dropped == 0 &&
           records_apart == 0;
  }
};

// How well one format's template fits a file's fields, position by
// position: a position matches when the kind, the name and the size
// (WIDTH or binary size, and DECIMALS) are all the same.
struct FormatMatch {
  int format = -1;
  std::string failure;  // why the template could not be read; then nothing else is set
  size_t file_positions = 0, template_positions = 0;
  size_t matching = 0;       // positions that match in all three
  size_t same_kind = 0;      // positions of the same kind
  bool exact = false;        // same number of positions, and all match
  int score = 0;             // for ranking: higher fits better
  // Filled by IdentifyFormat: how a clean with this format would end and,
  // when it would succeed, what it would change.
  std::optional<cleaning::CleanRun> rehearsal;
  std::optional<CleanChanges> changes;
};

// Scores every format's template against the fields of `file`, best
// first (ties in format order). A template that cannot be read ranks last
// with its reason.
std::vector<FormatMatch> RankFormats(FileSystem& fs, const packet::Packet& file);

// The words for a match: "exact", or "7 of 9 positions match, 8 of the same
// kind; the template has 10".
std::string MatchSummary(const FormatMatch& match);

// RankFormats for the file `name`, and a dry run of the clean with every
// format (nothing on disk changes), with the changes of each that would
// succeed. It holds the name's lock throughout (kInUse with the
// being-cleaned message while another run holds it) and rehearses the
// recovery of a killed clean first, so that the file read is the user's
// data wherever the rollback would put it (kIOError with the recovery's
// message when that is in doubt). Fails with the load's status when the
// file cannot be read.
[[nodiscard]] Status IdentifyFormat(FileSystem& fs, const dataset::TextForms& text_forms,
                                    const std::string& name, std::vector<FormatMatch>* ranking,
                                    packet::Packet* file);

// The one format whose template matches the file's fields exactly, for
// `--format auto`: the caller has settled (or rehearsed) the recovery of a
// killed clean of `name` first, so that `fs` shows the user's data there. Else fails (kInvalidArgument) with the candidates in its
// message: "no format matches its fields; closest: 12 Skybox: ...; 3
// Camera: ...; choose one with --format" or
// "2 formats match its fields: 3 Camera, 7 MainCamera"; or with "cannot
// read it: " and the load's reason when the file cannot be read.
[[nodiscard]] Status ChooseFormat(FileSystem& fs, const std::string& name, int* format);

}  // namespace tambrel::review
