/*
 * Writes the result of a clean, of a recovery or of a refusal as one JSON object on a single line,
 * for scripts to read. CleanJsonLine walks a CleanReview and fills the object from small helpers
 * that each build one nested part; RecoveryJsonLine and RefusedJsonLine build smaller or fixed
 * objects with the same key names. What does not apply is mostly written as null instead of being
 * left out. The three share Dump as their last step, which returns the text without a line break
 * at its end.
 */
#include "tools/CleanCommandJson.h"

#include <nlohmann/json.hpp>

#include "review/DefinitionComparison.h"
#include "tools/CleanCommandOutcomeText.h"

#include "cleaning/FormatCatalogue.h"
#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"
#include "platform/StopSignals.h"
#include "review/FormatIdentification.h"
#include "tools/PacketInfoText.h"

namespace tambrel::tools {

using review::AttributeNames;
using review::CauseCount;
using review::CauseKey;
using review::CauseLabel;
using review::CleanReview;
using review::CompareDefinitions;
using review::DefinitionDifference;
using review::FieldChanges;
using review::FieldDefinition;
using review::FieldPair;
using review::FieldSizeText;
using review::FormatShortName;
using review::PacketComparison;
using review::ValueChange;
namespace {

using nlohmann::json;
using Stage = cleaning::TransferPosition::Stage;

// The indent of -1 puts the object on one line, and line breaks inside strings are escaped, so the
// result holds none. The replace handler writes U+FFFD for bytes that are not UTF-8, where the
// default one would throw and the whole line would be lost.
std::string Dump(const json& object) {
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string_view OutcomeWord(cleaning::CleanResult result) {
  switch (result) {
    case cleaning::CleanResult::kCleaned:
      return "cleaned";
    case cleaning::CleanResult::kRefused:
      return "refused";
    case cleaning::CleanResult::kFailed:
      return "failed";
    case cleaning::CleanResult::kStopped:
      return "stopped";
  }
  // Reached only by a number outside the enumeration. The switch has no default, so a compiler can
  // warn when an enumerator is added without a word.
  return "failed";
}

std::string_view StageWord(Stage stage) {
  switch (stage) {
    case Stage::kOpeningBackup:
      return "reading";
    case Stage::kOpeningFile:
      return "opening_template";
    case Stage::kCopying:
      return "copying";
    case Stage::kClosing:
      return "writing";
    // The empty word means there is no stage to name, and CleanJsonLine then leaves "failure"
    // null.
    default:
      return "";
  }
}

// The name's bytes in hex when it is not UTF-8: the "file" text then holds
// U+FFFD where they stood, and a script finds the file again by these.
json NameBytes(const std::string& name) {
  if (packet::IsValidUtf8(name)) return nullptr;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * name.size());
  // Read as unsigned, since a negative char shifted right would index before the table: the byte
  // 0xE9 gives "e9".
  for (const unsigned char byte : name) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

// Empty text becomes null, so this suits only fields where empty and missing mean the same.
json Text(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json FieldJson(const packet::FieldDef* field) {
  if (field == nullptr) return nullptr;
  return {{"name", field->name}, {"kind", packet::KindName(field->kind)}, {"size", FieldSizeText(*field)}};
}

// Unlike Text, this keeps an empty string as "" and gives null only for a missing value, so a
// change from null to empty stays visible.
json ValueJson(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

json ChangeJson(const ValueChange& change) {
  return {{"record", change.record}, {"before", ValueJson(change.before)}, {"after", ValueJson(change.after)}};
}

json ChangesJson(const PacketComparison& comparison) {
  // Made an array at once, because a default json is null and a comparison without changed fields
  // would then give null instead of [].
  json fields = json::array();
  for (const FieldChanges& field : comparison.fields) {
    if (field.changed == 0) continue;
    json causes = json::array();
    for (const CauseCount& cause : field.causes) {
      causes.push_back({{"cause", CauseKey(cause.cause)},
                        {"label", CauseLabel(cause.cause)},
                        {"count", cause.count},
                        {"first", ChangeJson(cause.first)}});
    }
    json examples = json::array();
    for (const ValueChange& change : field.examples) examples.push_back(ChangeJson(change));
    fields.push_back({{"position", field.position},
                      {"old_name", field.old_field->name},
                      {"new_name", field.new_field->name},
                      {"changed", field.changed},
                      {"causes", std::move(causes)},
                      {"examples", std::move(examples)}});
  }
  return {{"equal", comparison.equal()},
          {"changed_values", comparison.changed_values()},
          {"old_records", comparison.old_records},
          {"new_records", comparison.new_records},
          {"old_positions", comparison.old_positions},
          {"new_positions", comparison.new_positions},
          {"fields", std::move(fields)}};
}

json DefinitionJson(const FieldDefinition& field) {
  return {{"name", field.name},
          {"kind", packet::KindName(field.kind)},
          {"size", field.size},
          {"decimals", field.decimals ? json(*field.decimals) : json(nullptr)},
          {"attributes", AttributeNames(field.attributes)}};
}

// The positions whose definitions differ between the file and what the
// clean wrote (or would write): where values land under another name or
// kind, and what else changed in the definition.
json DefinitionsJson(const packet::Packet& before, const packet::Packet& after) {
  json positions = json::array();
  for (const DefinitionDifference& difference : CompareDefinitions(before, after)) {
    json differs = json::array();
    if (difference.name) differs.push_back("name");
    if (difference.kind) differs.push_back("kind");
    if (difference.size) differs.push_back("size");
    if (difference.decimals) differs.push_back("decimals");
    if (difference.attributes) differs.push_back("attributes");
    positions.push_back({{"position", difference.position},
                         {"old", DefinitionJson(difference.old_field)},
                         {"new", DefinitionJson(difference.new_field)},
                         {"differs", std::move(differs)},
                         {"moves_values", difference.MovesValues()}});
  }
  return positions;
}

// A dry run foretells what the recovery would do: nothing moved.
json RecoveryJson(const cleaning::Recovery& recovery, bool dry_run = false) {
  // No recovery gives null as a whole, so a reader must test for that before looking up "result"
  // or "note".
  if (recovery.result == cleaning::Recovery::Result::kNone) return nullptr;
  return {{"result", dry_run ? ForetoldRecoveryWord(recovery.result)
                             : std::string(RecoveryWord(recovery.result))},
          {"note", Text(dry_run ? recovery.foretold : recovery.note)},
          {"data_name", Text(recovery.data_name)}};
}

}  // namespace

std::string CleanJsonLine(const CleanReview& review, int stop_reason) {
  const cleaning::CleanOutcome& outcome = review.run.outcome;
  const cleaning::TransferPosition& at = review.run.position;
  // This json type keeps its keys sorted, so the order of the assignments below does not shape the
  // output.
  json object;
  object["file"] = review.file;
  object["file_hex"] = NameBytes(review.file);
  object["format"] = {{"index", review.format},
                      {"name", cleaning::FindFormat(review.format)
                                   ? json(FormatShortName(review.format))
                                   : json(nullptr)}};
  object["dry_run"] = review.dry_run;
  object["outcome"] = OutcomeWord(outcome.result);
  object["message"] = review.run.message;
  object["step"] = Text(outcome.failed_step);
  object["reason"] = outcome.result == cleaning::CleanResult::kStopped
                         ? json(std::string("interrupted by ") + StopSignalName(stop_reason))
                         : Text(outcome.reason);
  json failure = nullptr;
  if (outcome.result == cleaning::CleanResult::kFailed && !StageWord(at.stage).empty()) {
    // All four keys exist from the start and those not filled in below remain null, so a reader
    // finds the same shape for each failure.
    failure = {{"stage", StageWord(at.stage)}, {"record", nullptr}, {"position", nullptr}, {"field", nullptr}};
    if (at.stage == Stage::kCopying) {
      // The record index counts from 0 and is reported from 1, so 3 becomes 4. The field index
      // goes out unchanged, because positions are reported from 0.
      failure["record"] = at.record + 1;
      if (at.field >= 0) {
        failure["position"] = at.field;
        const size_t position = static_cast<size_t>(at.field);
        // A negative index was ruled out above, before the cast to size_t could turn it into a
        // huge number. It may still lie past the end of the pairing, or meet a position for which
        // the file has no field; then the position is reported and the name stays null.
        if (position < review.pairing.size() && review.pairing[position].file_field != nullptr) {
          failure["field"] = review.pairing[position].file_field->name;
        }
      }
    }
  }
  object["failure"] = std::move(failure);
  object["restored"] = outcome.restored;
  object["data_name"] = Text(outcome.data_name);
  object["restore_reason"] = Text(outcome.restore_reason);
  object["recovery"] = RecoveryJson(outcome.recovery, review.dry_run);
  // A negative count becomes null, while 0 stays a number.
  object["records"] = at.records >= 0 ? json(at.records) : json(nullptr);
  if (review.dry_run) {
    json pairing = json::array();
    for (const FieldPair& pair : review.pairing) {
      pairing.push_back({{"position", pair.position},
                         {"file", FieldJson(pair.file_field)},
                         {"template", FieldJson(pair.template_field)}});
    }
    object["pairing"] = std::move(pairing);
    object["pairing_failure"] = Text(review.pairing_failure);
  }
  object["changes"] = review.changes ? ChangesJson(*review.changes) : json(nullptr);
  // "definitions" goes inside "changes", so that must be an object already: indexing into a null
  // json would silently turn it into an object holding nothing but the definitions.
  if (review.changes && review.file_packet && review.cleaned_packet) {
    object["changes"]["definitions"] = DefinitionsJson(*review.file_packet, *review.cleaned_packet);
  }
  object["changes_failure"] = Text(review.changes_failure);
  return Dump(object);
}

// "message" is present only when the recovery is in doubt, so a reader must not count on that key.
std::string RecoveryJsonLine(const std::string& file, const cleaning::Recovery& recovery) {
  json object = {{"file", file}, {"file_hex", NameBytes(file)}, {"recovery", RecoveryJson(recovery)}};
  if (recovery.result == cleaning::Recovery::Result::kInDoubt) {
    object["message"] = recovery.message;
  }
  return Dump(object);
}

// Holds the same keys as CleanJsonLine, including the pairing keys for a dry run only, so that one
// reader can handle both; a key added there belongs here too. "format" differs in shape: it is
// null as a whole here, where CleanJsonLine gives an object whose name may be null.
std::string RefusedJsonLine(const std::string& file, bool dry_run, const std::string& message) {
  json object = {{"file", file},          {"file_hex", NameBytes(file)},
                 {"format", nullptr},     {"dry_run", dry_run},
                 {"outcome", "refused"},  {"message", message},  {"step", nullptr},
                 {"reason", nullptr},     {"failure", nullptr},  {"restored", true},
                 {"data_name", nullptr},  {"restore_reason", nullptr},
                 {"recovery", nullptr},
                 {"records", nullptr},    {"changes", nullptr},  {"changes_failure", nullptr}};
  if (dry_run) {
    object["pairing"] = json::array();
    object["pairing_failure"] = nullptr;
  }
  return Dump(object);
}

}  // namespace tambrel::tools
