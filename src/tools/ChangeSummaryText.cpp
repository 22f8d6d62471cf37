/*
 * Words the result of comparing two packets, and the differences between their field definitions,
 * as English report lines. ChangeLines gives the detail, going from records and positions that one
 * side lacks to the changed fields with their causes and examples; ChangeSummary condenses the
 * same comparison into one line. Both build on small helpers for counts, names and values, and
 * names and values go through OneLine before they enter a line. Nothing is printed here: the
 * callers get strings and keep no state between calls.
 */
#include "tools/ChangeSummaryText.h"

#include <algorithm>
#include <utility>

#include "base/Digits.h"
#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"
#include "tools/ConsoleLine.h"

namespace tambrel::tools {

using review::AttributeNames;
using review::CauseCount;
using review::CauseLabel;
using review::DefinitionDifference;
using review::FieldChanges;
using review::FieldDefinition;
using review::PacketComparison;
using review::ValueChange;
namespace {

std::string Number(size_t value) {
  std::string text;
  AppendDecimal(static_cast<uint64_t>(value), &text);
  return text;
}

// "1 record", "2 records".
std::string Counted(size_t count, std::string_view noun) {
  // The plural only adds an s, so the noun must form it that way; 0 counts as plural, as in "0
  // records".
  std::string text = Number(count);
  text.push_back(' ');
  text.append(noun);
  if (count != 1) text.push_back('s');
  return text;
}

std::string ChangeText(const ValueChange& change) {
  return ShownValue(change.before) + " -> " + ShownValue(change.after);
}

// "Nome", or "Nome -> Name" when the names differ.
std::string FieldNames(const FieldChanges& field) {
  std::string names = OneLine(field.old_field->name);
  // The names are compared raw, before escaping, so the arrow depends on the stored names and not
  // on how they are shown.
  if (field.new_field->name != field.old_field->name) {
    names += " -> " + OneLine(field.new_field->name);
  }
  return names;
}

// `compared` is the number of records both sides have, the most that could differ in one field.
// The verb follows the changed count and not the noun, which gives "1 of 3 values differs".
std::string FieldLine(const FieldChanges& field, size_t compared) {
  std::string line = FieldNames(field) + " (position " + Number(field.position);
  if (field.old_field->kind != field.new_field->kind) {
    line += ", ";
    line += packet::KindName(field.old_field->kind);
    line += " -> ";
    line += packet::KindName(field.new_field->kind);
  }
  line += "): " + Number(field.changed) + " of " + Counted(compared, "value");
  line += field.changed == 1 ? " differs" : " differ";
  return line;
}

// "records 4 to 6 only in OLD", "record 4 only in NEW".
std::string RecordsOnlyIn(size_t first, size_t last, std::string_view side) {
  std::string line = first == last ? "record " + Number(first)
                                   : "records " + Number(first) + " to " + Number(last);
  line += " only in ";
  line += side;
  return line;
}

}  // namespace

std::string ComparedCounts(const PacketComparison& comparison, std::string_view old_name,
                           std::string_view new_name) {
  return OneLine(old_name) + ": " + Counted(comparison.old_records, "record") + ", " +
         Counted(comparison.old_positions, "field") + "; " + OneLine(new_name) + ": " +
         Counted(comparison.new_records, "record") + ", " +
         Counted(comparison.new_positions, "field");
}

// The cut comes before the escaping, so that an escape is never split. As the kept part is a
// prefix, comparing byte sizes is enough to see whether something was left out: "Anna" cut to 3
// characters gives "Ann...".
std::string ShortText(std::string_view text, size_t max_characters) {
  const std::string_view kept = packet::Utf8Prefix(text, max_characters);
  std::string shown = OneLine(kept);
  if (kept.size() < text.size()) shown += "...";
  return shown;
}

// The quotes keep a missing value apart from a value that is the text null.
std::string ShownValue(const std::optional<std::string>& value) {
  if (!value) return "null";
  return '"' + ShortText(*value) + '"';
}

std::vector<std::string> ChangeLines(const PacketComparison& comparison,
                                     const ChangeTextOptions& options) {
  std::vector<std::string> lines;
  // Records are matched by number, so those past the shorter side exist on one side only: with 6
  // old and 3 new records this is 3, and the line reads "records 4 to 6 only in OLD". Adding 1
  // gives the first such number, as records count from 1.
  const size_t compared = std::min(comparison.old_records, comparison.new_records);
  if (comparison.old_records != comparison.new_records) {
    const bool old_longer = comparison.old_records > comparison.new_records;
    lines.push_back(RecordsOnlyIn(compared + 1,
                                  old_longer ? comparison.old_records : comparison.new_records,
                                  old_longer ? "OLD" : "NEW"));
  }
  // Positions count from 0 and the paired fields take the first ones, so the number of pairs is
  // also the position of the first unmatched field: after 5 pairs it is position 5.
  const size_t common = comparison.fields.size();
  const std::string_view longer_side =
      comparison.old_positions > comparison.new_positions ? "OLD" : "NEW";
  for (size_t i = 0; i < comparison.unmatched_fields.size(); ++i) {
    std::string line = "position " + Number(common + i) + " only in ";
    line += longer_side;
    line += ": " + OneLine(comparison.unmatched_fields[i]->name);
    lines.push_back(std::move(line));
  }
  for (const FieldChanges& field : comparison.fields) {
    if (field.changed == 0) continue;
    lines.push_back(FieldLine(field, compared));
    for (const CauseCount& cause : field.causes) {
      std::string line = "  ";
      line += CauseLabel(cause.cause);
      line += ": " + Number(cause.count) + ", first at record " + Number(cause.first.record) +
              ": " + ChangeText(cause.first);
      lines.push_back(std::move(line));
    }
    // The option is an upper limit: no more can be shown than the comparison kept, and the default
    // of 0 shows none.
    const size_t shown = std::min(options.examples, field.examples.size());
    for (size_t i = 0; i < shown; ++i) {
      const ValueChange& example = field.examples[i];
      lines.push_back("  record " + Number(example.record) + ": " + ChangeText(example));
    }
  }
  return lines;
}

std::string ChangeSummary(const PacketComparison& comparison,
                          const std::vector<DefinitionDifference>& definitions) {
  if (comparison.equal() && definitions.empty()) return "no differences";
  std::string summary;
  // Puts the separator before a part only when another stands there already, so parts that do not
  // apply leave no stray "; ".
  const auto add = [&summary](const std::string& part) {
    if (!summary.empty()) summary += "; ";
    summary += part;
  };
  const size_t values = comparison.changed_values();
  if (values > 0) {
    size_t fields = 0;
    for (const FieldChanges& field : comparison.fields) fields += field.changed > 0 ? 1 : 0;
    add(Counted(values, "value") + (values == 1 ? " differs" : " differ") + " in " +
        Counted(fields, "field"));
  }
  if (comparison.old_records != comparison.new_records) {
    const bool old_longer = comparison.old_records > comparison.new_records;
    // Larger minus smaller, because these counts are unsigned and a negative result would wrap
    // round to a huge number.
    const size_t extra = old_longer ? comparison.old_records - comparison.new_records
                                    : comparison.new_records - comparison.old_records;
    add(Counted(extra, "record") + (old_longer ? " only in OLD" : " only in NEW"));
  }
  if (comparison.old_positions != comparison.new_positions) {
    const bool old_longer = comparison.old_positions > comparison.new_positions;
    const size_t extra = old_longer ? comparison.old_positions - comparison.new_positions
                                    : comparison.new_positions - comparison.old_positions;
    add(Counted(extra, "position") + (old_longer ? " only in OLD" : " only in NEW"));
  }
  if (!definitions.empty()) {
    add(Counted(definitions.size(), "field definition") +
        (definitions.size() == 1 ? " differs" : " differ"));
  }
  return summary;
}

std::string DefinitionText(const FieldDefinition& field) {
  std::string text = OneLine(field.name) + " (";
  text += packet::KindName(field.kind);
  text += " " + field.size;
  // Presence is tested, not the number, so DECIMALS of 0 still shows: size 8 then reads "8.0", and
  // without DECIMALS "8".
  if (field.decimals) {
    text += ".";
    AppendDecimal(*field.decimals, &text);
  }
  for (const std::string& attribute : AttributeNames(field.attributes)) text += ", " + attribute;
  return text + ")";
}

std::vector<std::string> DefinitionLines(const std::vector<DefinitionDifference>& differences) {
  std::vector<std::string> lines;
  for (const DefinitionDifference& difference : differences) {
    lines.push_back("position " + Number(difference.position) + ": " +
                    DefinitionText(difference.old_field) + " -> " +
                    DefinitionText(difference.new_field));
  }
  return lines;
}

std::vector<std::string> MovedValueLines(const std::vector<DefinitionDifference>& differences,
                                         std::string_view under) {
  std::vector<std::string> lines;
  for (const DefinitionDifference& difference : differences) {
    // Positions whose values stay under the same name and kind give no line, so the result can be
    // shorter than that of DefinitionLines for the same list.
    if (!difference.MovesValues()) continue;
    // A kind that stayed would only repeat itself on both sides.
    const auto named = [&difference](const FieldDefinition& field) {
      std::string text = OneLine(field.name);
      if (difference.kind) {
        text += " (";
        text += packet::KindName(field.kind);
        text += ")";
      }
      return text;
    };
    std::string line = "position " + Number(difference.position) + ": values of " +
                       named(difference.old_field) + " ";
    line += under;
    line += " " + named(difference.new_field);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tambrel::tools
