// The planned transfer route against the text route it stands in for: the
// same stored value, byte for byte and bit for bit, or the same error text
// at the same record and field, for every pair of field shapes, every value
// of the case table (TransferCases.h) and several format settings, once
// step by step and once as whole transfers.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TransferRoutes.h"
#include "cleaning/TransferCases.h"
#include "dataset/TransferStep.h"
#include "packet/BinaryCodec.h"
#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "packet/XmlCodec.h"
#include "support/TempFolder.h"
#include "support/VariedRecords.h"

namespace tambrel::testing {
namespace {

using cleaning::TransferPosition;
using dataset::FieldShape;
using dataset::TextForms;
using dataset::TransferStep;
using packet::FieldDef;
using packet::Value;

// The reading and the writing side's settings, as indices into
// VariedForms(): each with itself, and pairs that differ in the decimal
// separator, in milliseconds or in the date pattern.
struct SettingsPair {
  size_t reading;
  size_t writing;
};
const SettingsPair kSettingsPairs[] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
    {0, 1}, {1, 0}, {0, 2}, {2, 0}, {2, 3}, {0, 6}, {6, 0}, {7, 1},
};

// The pairs the transfers of one field run under: each settings with
// itself where they differ most; pairs of different settings meet whole
// transfers in WholeRecordsTest.
const SettingsPair kOneFieldSettingsPairs[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 6}};
// The pairs records of every kind run under: the settings that differ most,
// each with itself and with the defaults on the other side.
const SettingsPair kWholeRecordsSettingsPairs[] = {{0, 0}, {1, 1}, {2, 2}, {6, 6},
                                                   {7, 7}, {0, 1}, {2, 0}, {6, 0}};

std::string PairName(const ::testing::TestParamInfo<SettingsPair>& info) {
  return "Read" + std::to_string(info.param.reading) + "Write" + std::to_string(info.param.writing);
}

std::string Where(const SettingsPair& pair) {
  return "reading with " + DescribeSettings(VariedForms()[pair.reading]->settings()) +
         ", writing with " + DescribeSettings(VariedForms()[pair.writing]->settings());
}

// Differences are counted; the first few are told in full.
class Differences {
 public:
  void Add(const std::string& text) {
    if (++count_ <= kTold) ADD_FAILURE() << text;
  }
  size_t count() const { return count_; }

 private:
  static constexpr size_t kTold = 20;
  size_t count_ = 0;
};

class TransferRouteTest : public ::testing::TestWithParam<SettingsPair> {
 protected:
  // Under the first pair every pair of fields; under the others only those
  // where a side takes the settings.
  bool Covers(const FieldShape& from, const FieldShape& to) const {
    const bool first = GetParam().reading == 0 && GetParam().writing == 0;
    return first || UsesSettings(from) || UsesSettings(to);
  }
  const TextForms& reading_forms() const { return *VariedForms()[GetParam().reading]; }
  const TextForms& writing_forms() const { return *VariedForms()[GetParam().writing]; }
};

// ---- Step by step ----------------------------------------------------------

TEST_P(TransferRouteTest, EveryStepStoresWhatTheTextRouteStores) {
  Differences differences;
  size_t compared = 0;
  size_t taken = 0;
  for (const FieldDef& from_field : TableFields()) {
    const FieldShape from = dataset::ShapeOf(from_field);
    for (const FieldDef& to_field : TableFields()) {
      const FieldShape to = dataset::ShapeOf(to_field);
      if (!Covers(from, to)) continue;
      const TransferStep step(reading_forms(), from, writing_forms(), to);
      for (const Value& value : DirectValues(from, to)) {
        ++compared;
        const std::string difference = CompareStep(step, value, &taken);
        if (!difference.empty()) {
          differences.Add("from " + DescribeShape(from) + " to " + DescribeShape(to) + ", " +
                          Where(GetParam()) + ": " + difference);
        }
      }
    }
  }
  EXPECT_EQ(differences.count(), 0u) << "of " << compared << " values";
  // Guards the comparison itself: with the same settings on both sides the
  // steps must take a good part of the values, or this would only hold the
  // text route to itself.
  if (GetParam().reading == GetParam().writing) {
    EXPECT_GT(taken, compared / 20) << compared << " values compared";
  }
  RecordProperty("values_compared", static_cast<int>(compared));
  RecordProperty("values_taken_without_text", static_cast<int>(taken));
}

// ---- Whole transfers -------------------------------------------------------

// Transfers `rows` (values of `from`, by field definition) into a template
// of `to` along both routes, a few records at a time. A failure both share
// is taken out, the value made null (or, when the record itself failed,
// the record dropped), and the same records run again, until they go
// through: so every value that fails is met by both routes as a failure,
// and every other one as a value both wrote. Returns the number of
// transfers made.
size_t TransferAlongBothRoutes(const std::vector<FieldDef>& from, const std::vector<FieldDef>& to,
                               std::vector<std::vector<Value>> rows, const TextForms& reading,
                               const TextForms& writing, const std::string& where,
                               Differences* differences) {
  // Records per transfer: enough to see a record follow another, few
  // enough that a value that fails costs few records run again.
  constexpr size_t kWindow = 8;
  fuzz::TransferFiles files;
  files.fresh = BinaryPacket(to, {});
  if (files.fresh.empty()) {
    ADD_FAILURE() << where << ": the template does not encode";
    return 0;
  }
  packet::Packet shape;
  shape.fields = from;
  const std::vector<size_t> positions = packet::FieldPositions(shape);
  size_t transfers = 0;
  size_t start = 0;
  // Each failure makes a value null or drops a record, each success moves
  // on by a window: the rows' cells bound the passes.
  const size_t passes = rows.size() * (from.size() + 2) + 1;
  for (size_t pass = 0; pass < passes; ++pass) {
    if (start >= rows.size()) return transfers;
    const size_t stop = std::min(rows.size(), start + kWindow);
    const std::vector<std::vector<Value>> window(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                                 rows.begin() + static_cast<std::ptrdiff_t>(stop));
    files.backup = BinaryPacket(from, window);
    if (files.backup.empty()) {
      ADD_FAILURE() << where << ": the backup does not encode";
      return transfers;
    }
    const fuzz::RouteComparison comparison = fuzz::CompareRoutes(files, reading, writing);
    ++transfers;
    if (!comparison.difference.empty()) {
      differences->Add(where + ": " + comparison.difference);
      return transfers;
    }
    const fuzz::TransferEnd& end = comparison.through_text;
    const TransferPosition& at = end.position;
    if (end.ok) {
      start = stop;
      continue;
    }
    if (at.stage != TransferPosition::Stage::kCopying || at.record < 0) return transfers;
    const size_t failed = start + static_cast<size_t>(at.record);
    Value* value = nullptr;
    if (at.field >= 0 && static_cast<size_t>(at.field) < positions.size()) {
      value = &rows[failed][positions[static_cast<size_t>(at.field)]];
    }
    if (value != nullptr && !packet::IsNull(*value)) {
      *value = Value();
    } else {
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(failed));
    }
  }
  ADD_FAILURE() << where << ": the transfers did not come to an end";
  return transfers;
}

std::vector<std::vector<Value>> OneValuePerRow(const std::vector<Value>& values) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(values.size());
  for (const Value& value : values) rows.push_back({value});
  return rows;
}

// Every pair of the table's fields that `chosen` takes, one field into
// one field, every value a file of the reading field holds.
template <typename Chosen>
void TransferEveryPair(const TextForms& reading, const TextForms& writing, Chosen chosen,
                       const std::string& where) {
  Differences differences;
  size_t transfers = 0;
  size_t values = 0;
  for (const FieldDef& from : TableFields()) {
    for (const FieldDef& to : TableFields()) {
      const FieldShape from_shape = dataset::ShapeOf(from);
      const FieldShape to_shape = dataset::ShapeOf(to);
      if (!chosen(from_shape, to_shape)) continue;
      const std::vector<Value>& held = FileValues(from, to);
      values += held.size();
      transfers += TransferAlongBothRoutes(
          {from}, {to}, OneValuePerRow(held), reading, writing,
          "from " + DescribeShape(from_shape) + " to " + DescribeShape(to_shape) + ", " + where,
          &differences);
    }
  }
  EXPECT_EQ(differences.count(), 0u);
  ::testing::Test::RecordProperty("values_transferred", static_cast<int>(values));
  ::testing::Test::RecordProperty("transfers", static_cast<int>(transfers));
}

class OneFieldTransferTest : public TransferRouteTest {};

TEST_P(OneFieldTransferTest, EveryTransferOfOneFieldEndsAlikeOnBothRoutes) {
  TransferEveryPair(
      reading_forms(), writing_forms(),
      [](const FieldShape& from, const FieldShape& to) {
        return UsesSettings(from) || UsesSettings(to);
      },
      Where(GetParam()));
}

// The pairs whose values no settings shape, once.
TEST(OneFieldTransferWithoutSettings, EveryTransferOfOneFieldEndsAlikeOnBothRoutes) {
  TransferEveryPair(
      *VariedForms()[0], *VariedForms()[0],
      [](const FieldShape& from, const FieldShape& to) {
        return !UsesSettings(from) && !UsesSettings(to);
      },
      "with the default settings");
}

INSTANTIATE_TEST_SUITE_P(Settings, TransferRouteTest, ::testing::ValuesIn(kSettingsPairs),
                         PairName);
INSTANTIATE_TEST_SUITE_P(Settings, OneFieldTransferTest,
                         ::testing::ValuesIn(kOneFieldSettingsPairs), PairName);

// A writing field that is required or read-only: the transfer fails on a
// null or on any value, after the reading side has made its text (which
// may fail first). Toward a field of the reading field's own shape, where
// the step would take the value, and toward text, a memo and a whole
// number.
void ExpectRuleFailsAlike(uint16_t rule, const std::string& rule_name) {
  const TextForms& forms = *VariedForms()[0];
  const FieldDef text = fuzz::FramedField("Text5", packet::FieldKind::kString, 5);
  const FieldDef memo = fuzz::FramedField("Memo", packet::FieldKind::kMemo, 0, "Text");
  const FieldDef number = fuzz::FramedField("I4", packet::FieldKind::kInt32);
  Differences differences;
  for (const FieldDef& from : TableFields()) {
    for (FieldDef to : {from, text, memo, number}) {
      to.attributes |= rule;
      TransferAlongBothRoutes({from}, {to}, OneValuePerRow(FileValues(from, to)), forms, forms,
                              "from " + DescribeShape(dataset::ShapeOf(from)) + " to " + rule_name +
                                  " " + DescribeShape(dataset::ShapeOf(to)),
                              &differences);
    }
  }
  EXPECT_EQ(differences.count(), 0u);
}

TEST(TransferRouteFieldRules, RequiredFieldsFailAlikeOnBothRoutes) {
  ExpectRuleFailsAlike(packet::kAttrRequired, "required");
}

TEST(TransferRouteFieldRules, ReadOnlyFieldsFailAlikeOnBothRoutes) {
  ExpectRuleFailsAlike(packet::kAttrReadOnly, "read-only");
}

// Records of every kind at once, into templates whose kinds differ position
// by position: the table's fields rotated by every offset, one field short
// and one field over, a hidden field in the backup, and a template that
// refuses inserts.
class WholeRecordsTest : public ::testing::TestWithParam<SettingsPair> {};

std::vector<std::vector<Value>> VariedRows(const std::vector<FieldDef>& fields, size_t count) {
  packet::Packet shape;
  shape.fields = fields;
  const packet::Packet varied = VariedPacket(shape, count, 0);
  std::vector<std::vector<Value>> rows;
  for (const size_t index : packet::VisibleRecords(varied)) {
    rows.push_back(varied.records[index].values);
  }
  return rows;
}

TEST_P(WholeRecordsTest, EveryKindAtOnceEndsAlikeInEveryRotation) {
  const TextForms& reading = *VariedForms()[GetParam().reading];
  const TextForms& writing = *VariedForms()[GetParam().writing];
  const std::vector<FieldDef> fields = fuzz::EveryKindFields();
  const std::vector<std::vector<Value>> rows = VariedRows(fields, 8);
  Differences differences;
  for (size_t offset = 0; offset < fields.size(); ++offset) {
    std::vector<FieldDef> rotated = fields;
    std::rotate(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(offset),
                rotated.end());
    TransferAlongBothRoutes(fields, rotated, rows, reading, writing,
                            "rotated by " + std::to_string(offset) + ", " + Where(GetParam()),
                            &differences);
  }
  EXPECT_EQ(differences.count(), 0u);
}

TEST_P(WholeRecordsTest, MismatchedTemplatesEndAlike) {
  const TextForms& reading = *VariedForms()[GetParam().reading];
  const TextForms& writing = *VariedForms()[GetParam().writing];
  const std::vector<FieldDef> fields = fuzz::EveryKindFields();
  const std::vector<std::vector<Value>> rows = VariedRows(fields, 8);
  Differences differences;

  std::vector<FieldDef> shorter(fields.begin() + 1, fields.end());
  TransferAlongBothRoutes(fields, shorter, rows, reading, writing, "one field short", &differences);
  std::vector<FieldDef> longer = fields;
  longer.push_back(fuzz::FramedField("Extra", packet::FieldKind::kInt32));
  TransferAlongBothRoutes(fields, longer, rows, reading, writing, "one field over", &differences);

  // A hidden field in the backup has no position: the positions after it
  // pair with the template's next ones.
  std::vector<FieldDef> with_hidden = fields;
  with_hidden[3].attributes |= packet::kAttrHidden;
  TransferAlongBothRoutes(with_hidden, fields, rows, reading, writing, "a hidden field",
                          &differences);

  packet::Packet refusing;
  refusing.fields = fields;
  refusing.params.push_back(packet::MakeBoolProperty("DISABLE_INSERTS", true));
  fuzz::TransferFiles files;
  files.backup = BinaryPacket(fields, rows);
  ASSERT_TRUE(packet::EncodePacket(refusing, packet::PacketForm::kBinary, &files.fresh).ok());
  const fuzz::RouteComparison comparison = fuzz::CompareRoutes(files, reading, writing);
  EXPECT_EQ(comparison.difference, "");
  EXPECT_FALSE(comparison.through_text.ok);
  EXPECT_EQ(comparison.through_text.error, "CDSGravacao: Inserts are not allowed");

  EXPECT_EQ(differences.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, WholeRecordsTest,
                         ::testing::ValuesIn(kWholeRecordsSettingsPairs), PairName);

// Every input the fuzzers once broke the codecs with goes through the
// fuzzers' transfer oracle too.
TEST(TransferRouteFuzzFindings, EveryFindingTransfersAlikeOnBothRoutes) {
  const fuzz::Codec binary = {"binary", &packet::DecodeBinary, &packet::EncodeBinary, true, true};
  const fuzz::Codec xml = {"xml", &packet::DecodeXml, &packet::EncodeXml, false, false};
  int checked = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TAMBREL_TEST_DATA) + "/fuzz-findings")) {
    const std::string name = entry.path().filename().string();
    const fuzz::Codec& codec = name.starts_with("binary-") ? binary : xml;
    EXPECT_EQ(fuzz::CheckTransferRoutes(codec, ReadBytes(entry.path().string())), "") << name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// The smallest case of the one disagreement the table finds: empty bytes
// (a varying bytes value of length 0) read from a bytes field and written
// to a bytes field. Through text the empty text stores null, as it does
// for every kind but text and the blobs; the step stores the empty bytes.
// Toward a required field the text route then fails at the post where the
// planned route writes the record.
TEST(TransferRouteEmptyBytes, EmptyBytesStoreNullAlongBothRoutes) {
  const TextForms& forms = *VariedForms()[0];
  const FieldDef varying = fuzz::FramedField("Varying", packet::FieldKind::kBytes);
  const FieldShape shape = dataset::ShapeOf(varying);
  const TransferStep step(forms, shape, forms, shape);
  std::string text;
  EXPECT_TRUE(packet::IsNull(step.ThroughText(Value(std::string()), &text)));
  size_t taken = 0;
  EXPECT_EQ(CompareStep(step, Value(std::string()), &taken), "");

  FieldDef required = varying;
  required.attributes |= packet::kAttrRequired;
  fuzz::TransferFiles files;
  files.backup = BinaryPacket({varying}, {{Value(std::string())}});
  files.fresh = BinaryPacket({required}, {});
  const fuzz::RouteComparison comparison = fuzz::CompareRoutes(files, forms, forms);
  EXPECT_EQ(comparison.through_text.error, "Field 'Varying' must have a value");
  EXPECT_EQ(comparison.difference, "");
}

}  // namespace
}  // namespace tambrel::testing
