#include "packet/RecordStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "packet/Packet.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

// Same alternative and same bits: a double must come back bit for bit, so
// NaN and -0 are compared by their bytes.
void ExpectSameValue(const Value& got, const Value& want) {
  ASSERT_EQ(got.index(), want.index());
  if (const double* number = std::get_if<double>(&want)) {
    const double back = std::get<double>(got);
    EXPECT_EQ(std::memcmp(&back, number, sizeof back), 0) << back << " vs " << *number;
  } else {
    EXPECT_EQ(got, want);
  }
}

void ExpectSameRecord(const StoredRecord& got, const StoredRecord& want) {
  EXPECT_EQ(got.state, want.state);
  ASSERT_EQ(got.values.size(), want.values.size());
  for (size_t i = 0; i < want.values.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameValue(got.values[i], want.values[i]);
  }
}

// Every alternative at the edges of its encoding: base-128 numbers one and
// more bytes long, both signs, doubles whose bytes matter, text with NUL
// and of every length class.
std::vector<StoredRecord> EdgeRecords() {
  const double quiet_nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {0, {}},
      {15, {Value{}, Value{}}},
      {4,
       {int64_t{0}, int64_t{-1}, int64_t{63}, int64_t{64}, int64_t{-64}, int64_t{-65},
        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}},
      {8,
       {0.0, -0.0, quiet_nan, -quiet_nan, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(), 0.1}},
      {2, {true, false, ""s, "\0a\0"s, std::string(127, 'x'), std::string(128, 'y'),
           std::string(70000, '\xE9')}},
      {1, {"ação"s, int64_t{5}, Value{}, 2.5, true}},
  };
}

TEST(RecordStore, EveryValueComesBackExactly) {
  RecordStore store;
  const std::vector<StoredRecord> records = EdgeRecords();
  for (const StoredRecord& record : records) store.push_back(record);
  ASSERT_EQ(store.size(), records.size());
  StoredRecord loaded;  // reused across records of other shapes on purpose
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    store.Load(i, &loaded);
    ExpectSameRecord(loaded, records[i]);
    ExpectSameRecord(store[i], records[i]);
    EXPECT_EQ(store.State(i), records[i].state);
  }
  // Loading into a record whose cells hold other alternatives replaces them.
  store.Load(4, &loaded);
  store.Load(2, &loaded);
  ExpectSameRecord(loaded, records[2]);
}

TEST(RecordStore, ManyRecordsAcrossBlocksAndOneLargerThanAnyBlock) {
  // Enough records to fill several blocks, and a value larger than the
  // largest block, which gets one of its own.
  RecordStore store;
  const size_t kRecords = 200000;
  const std::string huge(size_t{70} << 20, 'h');
  for (size_t i = 0; i < kRecords; ++i) {
    store.Append(static_cast<uint8_t>(i % 16),
                 {static_cast<int64_t>(i), "record " + std::to_string(i)});
    if (i == kRecords / 2) store.Append(0, {huge});
  }
  ASSERT_EQ(store.size(), kRecords + 1);
  StoredRecord loaded;
  for (size_t i : {size_t{0}, size_t{1}, kRecords / 2, kRecords / 2 + 2, kRecords}) {
    SCOPED_TRACE(i);
    store.Load(i, &loaded);
    const size_t number = i <= kRecords / 2 ? i : i - 1;
    EXPECT_EQ(loaded.values[0], Value(static_cast<int64_t>(number)));
    EXPECT_EQ(loaded.values[1], Value("record " + std::to_string(number)));
    EXPECT_EQ(loaded.state, number % 16);
  }
  store.Load(kRecords / 2 + 1, &loaded);
  ASSERT_EQ(loaded.values.size(), 1u);
  EXPECT_EQ(std::get<std::string>(loaded.values[0]).size(), huge.size());
  EXPECT_GE(store.WidestFileSize(), 2 * huge.size());
}

TEST(RecordStore, ChangesReachOnlyTheRecordChanged) {
  RecordStore store = {{0, {int64_t{1}, "um"s}}, {0, {int64_t{2}, "dois"s}},
                       {0, {int64_t{3}, "três"s}}};
  store.SetState(1, kRowDeleted);
  store.Edit(0, [](StoredRecord& record) { record.values[1] = std::string(300, 'u'); });
  store.Set(2, {kRowInserted, {int64_t{30}}});
  ASSERT_EQ(store.size(), 3u);
  ExpectSameRecord(store[0], {0, {int64_t{1}, std::string(300, 'u')}});
  ExpectSameRecord(store[1], {kRowDeleted, {int64_t{2}, "dois"s}});
  ExpectSameRecord(store[2], {kRowInserted, {int64_t{30}}});

  const RecordStore copy = store;
  store.resize(1);
  ASSERT_EQ(store.size(), 1u);
  ASSERT_EQ(copy.size(), 3u);
  ExpectSameRecord(copy[1], {kRowDeleted, {int64_t{2}, "dois"s}});
  store.resize(3);
  ExpectSameRecord(store[2], {0, {}});

  std::vector<uint8_t> states;
  for (const StoredRecord& record : copy) states.push_back(record.state);
  EXPECT_EQ(states, (std::vector<uint8_t>{0, kRowDeleted, kRowInserted}));

  RecordStore moved = std::move(store);
  EXPECT_EQ(moved.size(), 3u);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.WidestFileSize(), 0u);
}

}  // namespace
}  // namespace tambrel::packet
