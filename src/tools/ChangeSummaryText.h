#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "review/DefinitionComparison.h"
#include "review/PacketComparison.h"

namespace tambrel::tools {

// The text that tells a PacketComparison, so that `tambrel-packet diff`,
// the dry run and the report after a clean read alike. Lines come without
// their line breaks; names and values are made safe for one line each.

// How many characters of a value a line shows.
inline constexpr size_t kShownValueCharacters = 60;

// `text` shortened for a report line: its first `max_characters`
// characters (UTF-8; an ill-formed byte counts as one, and no character is
// split), then "..." when anything was left out, with every control
// character escaped as OneLine does (so the escapes may make the line
// longer than the characters counted).
std::string ShortText(std::string_view text, size_t max_characters = kShownValueCharacters);

// A value as a line shows it: `null` for nothing, else its ShortText in
// double quotes ("Ana", "").
std::string ShownValue(const std::optional<std::string>& value);

struct ChangeTextOptions {
  // The kept examples (FieldChanges::examples) shown per field, at most.
  size_t examples = 0;
};

// The lines that tell what differs, nothing for an equal comparison:
//
//   records 4 to 6 only in OLD               (or "record 4 only in NEW")
//   position 5 only in NEW: Notes
//   Nome (position 1): 2 of 3 values differ
//     cut to the field's size: 2, first at record 1: "Ana Maria" -> "Ana"
//     record 1: "Ana Maria" -> "Ana"         (the examples, when asked for)
//
// A field line names OLDNAME -> NEWNAME when the names differ and adds the
// kinds, "(position 2, i4 -> string)", when the kinds differ; fields with
// no differing value have no line. Causes come in ChangeCause order.
std::vector<std::string> ChangeLines(const review::PacketComparison& comparison,
                                     const ChangeTextOptions& options = {});

// The sizes of both sides: "old.cds: 3 records, 4 fields; new.cds: 2
// records, 5 fields" (fields with a position), the names made safe.
std::string ComparedCounts(const review::PacketComparison& comparison, std::string_view old_name,
                           std::string_view new_name);

// One line of totals, for the end of a report or a line per file:
// "3 values differ in 2 fields; 2 records only in OLD; 1 position only in
// NEW; 2 field definitions differ" (the parts that apply, in that order),
// or "no differences" when the comparison is equal() and `definitions`
// (CompareDefinitions of the same packets) is empty.
std::string ChangeSummary(const review::PacketComparison& comparison,
                          const std::vector<review::DefinitionDifference>& definitions = {});

// A definition as a line shows it: the name, then the kind and the size
// in parentheses, ".DECIMALS" after the size when the field has DECIMALS,
// and its AttributeNames: "Nome (string 40)", "Preco (fixed 8.2, required)".
std::string DefinitionText(const review::FieldDefinition& field);

// One line per differing position, OLD's definition before NEW's:
// "position 2: TextureUp (string 120) -> TextureDown (string 120)".
std::vector<std::string> DefinitionLines(
    const std::vector<review::DefinitionDifference>& differences);

// One line per position whose values NEW holds under another name or kind
// (MovesValues), with `under` between the two: for "now under",
// "position 1: values of TextureUp now under TextureDown"; the kinds are
// named when they differ, "values of Peso (r8) now under Peso (string)".
std::vector<std::string> MovedValueLines(
    const std::vector<review::DefinitionDifference>& differences, std::string_view under);

}  // namespace tambrel::tools
