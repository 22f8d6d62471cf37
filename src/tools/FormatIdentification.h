#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"
#include "cleaning/CleanRun.h"
#include "dataset/TextForms.h"
#include "packet/Packet.h"
#include "platform/FileSystem.h"

namespace tambrel::tools {

// The word a format goes by, the first of its caption ("Skybox"), and the
// label messages give it: its index and that word ("12 Skybox").
std::string FormatShortName(int format);
std::string FormatLabel(int format);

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
  // Filled by IdentifyFormat: how a clean with this format would end.
  std::optional<cleaning::CleanRun> rehearsal;
};

// Scores every format's template against the fields of `file`, best
// first (ties in format order). A template that cannot be read ranks last
// with its reason.
std::vector<FormatMatch> RankFormats(FileSystem& fs, const packet::Packet& file);

// The words for a match: "exact", or "7 of 9 positions match, 8 of the same
// kind; the template has 10".
std::string MatchSummary(const FormatMatch& match);

// RankFormats for the file `name`, and a dry run of the clean with every
// format (nothing on disk changes). Fails with the load's status when the
// file cannot be read.
[[nodiscard]] Status IdentifyFormat(FileSystem& fs, const dataset::TextForms& text_forms,
                                    const std::string& name, std::vector<FormatMatch>* ranking,
                                    packet::Packet* file);

// The one format whose template matches the file's fields exactly, for
// `--format auto`. Else fails (kInvalidArgument) with the candidates in its
// message: "no format matches its fields; closest: 12 Skybox: ...; 3
// Camera: ...; choose one with --format" or
// "2 formats match its fields: 3 Camera, 7 MainCamera"; or with "cannot
// read it: " and the load's reason when the file cannot be read.
[[nodiscard]] Status ChooseFormat(FileSystem& fs, const std::string& name, int* format);

}  // namespace tambrel::tools
