#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dataset/RecordByteRoute.h"
#include "packet/RecordStore.h"

namespace tambrel::dataset {

// Builds the byte route's stored bytes for the records to come on worker
// threads, a chunk of records at a time and a few chunks ahead, while the
// transfer posts them in order: the work per record that needs neither
// dataset (splitting the record into cells, RecordByteRoute::Build) leaves
// the transfer's thread, and every record still goes through it, in order,
// as it would have.
class RecordBytesAhead {
 public:
  // For `count` records of `source`, `record_at(position)` giving where
  // the record shown at each position is in it (kNotFromSource for one the
  // source does not hold), with `route`: all three must outlive this,
  // which calls and reads them on its threads until it is destroyed.
  // `workers` (at least 1) threads
  // start at once; `chunk_records` (at least 1) records make a chunk.
  RecordBytesAhead(const RecordByteRoute& route, const packet::RecordSource& source,
                   std::function<uint32_t(size_t)> record_at, size_t count, int workers,
                   size_t chunk_records = kChunkRecords);
  // Stops the workers where they are and waits for them.
  ~RecordBytesAhead();
  RecordBytesAhead(const RecordBytesAhead&) = delete;
  RecordBytesAhead& operator=(const RecordBytesAhead&) = delete;

  // The bytes RecordByteRoute::Build gives for the record at `position`
  // (after the state byte), waiting for them if need be: true with `*bytes`
  // (valid until the next call), false when that record takes the planned
  // route (Build declined, or the source does not hold it). Positions are
  // asked for in increasing order, each at most once; positions skipped
  // are built all the same.
  bool Take(size_t position, std::string_view* bytes);

  static constexpr uint32_t kNotFromSource = UINT32_MAX;
  static constexpr size_t kChunkRecords = 2048;

 private:
  struct Chunk {
    size_t index = 0;  // which chunk of records it holds
    bool ready = false;
    bool filling = false;
    std::string bytes;           // the records' bytes, one after another
    std::vector<size_t> ends;    // where each record's bytes end
    std::vector<uint8_t> built;  // whether each record was built
  };

  void Work();
  void Fill(Chunk& chunk, size_t index) const;

  const RecordByteRoute& route_;
  const packet::RecordSource& source_;
  const std::function<uint32_t(size_t)> record_at_;
  const size_t count_;
  const size_t chunk_records_;
  const size_t chunk_count_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Chunk> ring_;        // chunk i in ring_[i % ring_.size()]
  size_t next_to_fill_ = 0;        // guarded by mutex_
  size_t taken_chunk_ = SIZE_MAX;  // the chunk Take reads now, kept from the workers
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Worker threads worth starting for a byte-route transfer of `records`
// records on this machine: none for a small transfer or a single processor,
// else one or two.
int WorkersForRecords(size_t records);

}  // namespace tambrel::dataset
