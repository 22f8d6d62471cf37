// The byte route of a transfer, cell by cell: which stored values go across
// as bytes and which send their record to the planned route, and that
// either way the fresh file holds what the text route writes, byte for
// byte, or ends in its very failure.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TransferRoutes.h"
#include "cleaning/TransferCases.h"
#include "dataset/ClientDataSet.h"
#include "dataset/RecordByteRoute.h"
#include "dataset/RecordBytesAhead.h"
#include "packet/Packet.h"
#include "platform/OverlayFileSystem.h"
#include "platform/SystemFileSystem.h"
#include "platform/WholeFile.h"
#include "support/StatusAssertions.h"

namespace tambrel::testing {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Value;

// Wide text to be stored with a lone surrogate, which UTF-8 cannot hold:
// its first unit stands in for the surrogate, put into the backup's bytes
// by WithUnit. Both routes keep such a unit as it is.
const std::string kSurrogateStandIn = "\u0001\u0002\u0003";

std::string WithUnit(std::string packet, std::string_view unit) {
  const size_t at = packet.find(std::string("\x01\x00\x02\x00\x03\x00", 6));
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) packet.replace(at, 2, unit);
  return packet;
}

TEST(TransferByteRoute, EachCellGoesAcrossAsBytesOrSendsItsRecordToThePlannedRoute) {
  const dataset::TextForms& forms = *VariedForms()[0];
  const dataset::TextForms& milliseconds = *VariedForms()[2];
  struct Case {
    const char* what;
    FieldDef from;
    FieldDef to;
    Value value;
    int as_bytes;  // of the one record
    const dataset::TextForms* forms = nullptr;  // both sides'; else the defaults
    std::string_view unit = {};  // wide text: a unit put in place of the stand-in's first
  };
  const FieldDef text5 = fuzz::FramedField("T", FieldKind::kString, 5);
  const FieldDef text3 = fuzz::FramedField("T", FieldKind::kString, 3);
  const FieldDef wide5 = fuzz::FramedField("W", FieldKind::kWideString, 10);
  const FieldDef wide2 = fuzz::FramedField("W", FieldKind::kWideString, 4);
  const FieldDef memo = fuzz::FramedField("M", FieldKind::kMemo, 0, "Text");
  const FieldDef real = fuzz::FramedField("R", FieldKind::kFloat);
  const FieldDef stamp = fuzz::FramedField("S", FieldKind::kDateTime);
  const FieldDef count = fuzz::FramedField("C", FieldKind::kUInt32);
  const FieldDef flag = fuzz::FramedField("F", FieldKind::kBoolean);
  const FieldDef bytes = fuzz::FramedField("B", FieldKind::kBytes, 4);
  const Case cases[] = {
      {"8-bit text that fits", text5, text5, Value(std::string("ação")), 1},
      {"8-bit text at the writing width", text5, text3, Value(std::string("abc")), 1},
      {"8-bit text past the writing width is cut", text5, text3, Value(std::string("abcd")), 0},
      {"8-bit text with a NUL is cut at it", text5, text5, Value(std::string("a\0b", 3)), 0},
      {"empty 8-bit text", text5, text5, Value(std::string()), 1},
      {"null text becomes empty text", text5, text5, Value(), 1},
      {"wide text that fits", wide5, wide5, Value(std::string("日本")), 1},
      {"wide text past the writing width is cut", wide5, wide2, Value(std::string("abc")), 0},
      {"wide text with a NUL is cut at it", wide5, wide5, Value(std::string("a\0b", 3)), 0},
      {"wide text with a surrogate pair", wide5, wide5, Value(std::string("\U0001F600")), 1},
      {"wide text with a lone high surrogate", wide5, wide5, Value(kSurrogateStandIn), 1, nullptr,
       std::string_view("\x00\xD8", 2)},
      {"wide text with a lone low surrogate", wide5, wide5, Value(kSurrogateStandIn), 1, nullptr,
       std::string_view("\x00\xDC", 2)},
      {"a memo keeps every byte, NUL too", memo, memo, Value(std::string("a\0\r\nb", 5)), 1},
      {"a float of 15 digits", real, real, Value(0.1), 1},
      {"a float past 15 digits is rounded by its text", real, real, Value(0.1 + 0.2), 0},
      {"a date-time with milliseconds the times drop", stamp, stamp,
       Value(730120.0 * 86'400'000 + 1234), 1},
      {"a date-time read with milliseconds", stamp, stamp, Value(730120.0 * 86'400'000 + 1234), 1,
       &milliseconds},
      {"an unsigned 32-bit count", count, count, Value(int64_t{4'000'000'000}), 1},
      {"true as the writer stores it", flag, flag, Value(true), 1},
      {"null bytes", bytes, bytes, Value(), 1},
      {"bytes that fit", bytes, bytes, Value(std::string("\x01\x02", 2)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const dataset::TextForms& both = c.forms != nullptr ? *c.forms : forms;
    fuzz::TransferFiles files;
    files.backup = BinaryPacket({c.from}, {{c.value}});
    ASSERT_FALSE(files.backup.empty());
    if (!c.unit.empty()) files.backup = WithUnit(files.backup, c.unit);
    files.fresh = BinaryPacket({c.to}, {});
    const fuzz::RouteComparison comparison = fuzz::CompareRoutes(files, both, both);
    EXPECT_EQ(comparison.difference, "");
    EXPECT_TRUE(comparison.bytes.ok) << comparison.bytes.error;
    EXPECT_EQ(comparison.bytes.position.records_as_stored_bytes, c.as_bytes);
  }
}

// Where no record can take the route, every one takes the planned route:
// packed decimals, a read-only or required writing field, and a writing
// field the records leave empty that requires a value.
TEST(TransferByteRoute, FieldsOutsideTheRulesLeaveEveryRecordToThePlannedRoute) {
  const dataset::TextForms& forms = *VariedForms()[0];
  const FieldDef number = fuzz::FramedField("N", FieldKind::kInt32);
  FieldDef read_only = number;
  read_only.attributes |= packet::kAttrReadOnly;
  FieldDef required_real = fuzz::FramedField("R", FieldKind::kFloat);
  required_real.attributes |= packet::kAttrRequired;
  FieldDef required_extra = fuzz::FramedField("E", FieldKind::kInt32);
  required_extra.attributes |= packet::kAttrRequired;
  const FieldDef packed = fuzz::FramedField("P", FieldKind::kFixed, 20, {}, 2);
  struct Case {
    const char* what;
    std::vector<FieldDef> from;
    std::vector<FieldDef> to;
    std::vector<Value> row;
    bool cleans;
    int as_bytes;  // of the two records
  };
  const Case cases[] = {
      {"the same fields", {number}, {number}, {Value(int64_t{7})}, true, 2},
      {"a read-only field", {number}, {read_only}, {Value(int64_t{7})}, false, 0},
      {"a required number", {required_real}, {required_real}, {Value(1.5)}, true, 0},
      {"a required field the records leave empty", {number}, {number, required_extra},
       {Value(int64_t{7})}, false, 0},
      {"packed decimals", {packed}, {packed}, {Value(int64_t{1234})}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fuzz::TransferFiles files;
    files.backup = BinaryPacket(c.from, {c.row, c.row});
    files.fresh = BinaryPacket(c.to, {});
    const fuzz::RouteComparison comparison = fuzz::CompareRoutes(files, forms, forms);
    EXPECT_EQ(comparison.difference, "");
    EXPECT_EQ(comparison.bytes.ok, c.cleans) << comparison.bytes.error;
    EXPECT_EQ(comparison.bytes.position.records_as_stored_bytes, c.as_bytes);
  }
}

// Records built ahead on worker threads are those the transfer would build
// in turn, record by record, whatever the chunk size and the number of
// workers, with records the route declines among them, positions skipped,
// and the workers stopped before the end.
TEST(TransferByteRoute, RecordsBuiltAheadAreThoseBuiltInTurn) {
  const dataset::TextForms& forms = *VariedForms()[0];
  const FieldDef number = fuzz::FramedField("N", FieldKind::kInt32);
  const FieldDef text = fuzz::FramedField("T", FieldKind::kString, 4);
  std::vector<std::vector<Value>> rows;
  for (int r = 0; r < 500; ++r) {
    // Every seventh name is past the writing width: that record declines.
    rows.push_back({Value(int64_t{r * 31}),
                    r % 7 == 3 ? Value(std::string("longo")) : Value(std::to_string(r % 1000))});
  }
  SystemFileSystem disk;
  OverlayFileSystem fs(disk);
  ASSERT_OK(WriteWholeFile(fs, "/nowhere/backup.cds", FileSystem::CreateMode::kReplace,
                           BinaryPacket({number, text}, rows)));
  ASSERT_OK(WriteWholeFile(fs, "/nowhere/fresh.cds", FileSystem::CreateMode::kReplace,
                           BinaryPacket({number, text}, {})));
  dataset::TClientDataSet reading(fs, forms, "R");
  dataset::TClientDataSet writing(fs, forms, "W");
  reading.SetFileName("/nowhere/backup.cds");
  writing.SetFileName("/nowhere/fresh.cds");
  reading.Open();
  writing.Open();
  reading.First();
  std::vector<dataset::TransferStep> plan;
  for (int f = 0; f < 2; ++f) {
    plan.emplace_back(reading.Forms(), reading.Fields(f).Shape(), writing.Forms(),
                      writing.Fields(f).Shape());
  }
  const dataset::RecordByteRoute route(reading, writing, plan);
  ASSERT_TRUE(route.usable());
  const packet::RecordSource* source = reading.CurrentSource();
  ASSERT_NE(source, nullptr);
  std::vector<uint32_t> shown;
  for (size_t p = 0; p < rows.size(); ++p) shown.push_back(reading.ShownRecordOf(*source, p));
  const auto shown_at = [&shown](size_t position) { return shown[position]; };

  std::vector<std::optional<std::string>> in_turn;
  std::vector<packet::HeldCell> cells;
  std::string built;
  for (const uint32_t at : shown) {
    const bool made = source->StoredCells(at, &cells) && route.Build(*source, cells, &built);
    in_turn.push_back(made ? std::optional<std::string>(built) : std::nullopt);
  }
  ASSERT_FALSE(in_turn[3].has_value());
  ASSERT_TRUE(in_turn[4].has_value());

  for (const size_t chunk : {size_t{1}, size_t{3}, size_t{64}, size_t{5000}}) {
    for (const int workers : {1, 2, 3}) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk) + ", " + std::to_string(workers) +
                   " workers");
      {
        dataset::RecordBytesAhead ahead(route, *source, shown_at, shown.size(), workers, chunk);
        std::string_view bytes;
        for (size_t p = 0; p < shown.size(); ++p) {
          const bool made = ahead.Take(p, &bytes);
          ASSERT_EQ(made, in_turn[p].has_value()) << "position " << p;
          if (made) {
            ASSERT_EQ(bytes, *in_turn[p]) << "position " << p;
          }
        }
        EXPECT_FALSE(ahead.Take(shown.size(), &bytes));
      }
      {
        // Every fifth position, then stopped two thirds of the way.
        dataset::RecordBytesAhead ahead(route, *source, shown_at, shown.size(), workers, chunk);
        std::string_view bytes;
        for (size_t p = 0; p < 2 * shown.size() / 3; p += 5) {
          ASSERT_EQ(ahead.Take(p, &bytes), in_turn[p].has_value()) << "position " << p;
          if (in_turn[p]) {
            ASSERT_EQ(bytes, *in_turn[p]) << "position " << p;
          }
        }
      }
    }
  }
  {
    // A record the source does not hold is never built.
    std::vector<uint32_t> with_foreign = shown;
    with_foreign[4] = dataset::RecordBytesAhead::kNotFromSource;
    dataset::RecordBytesAhead ahead(
        route, *source, [&with_foreign](size_t position) { return with_foreign[position]; },
        with_foreign.size(), 2, 3);
    std::string_view bytes;
    for (size_t p = 0; p < 4; ++p) ASSERT_EQ(ahead.Take(p, &bytes), in_turn[p].has_value());
    EXPECT_FALSE(ahead.Take(4, &bytes));
    EXPECT_TRUE(ahead.Take(5, &bytes));
  }  // the workers end before the records they read go
  reading.Discard();
  writing.Discard();
}

}  // namespace
}  // namespace tambrel::testing
