/*
 * Prepares the bytes of records on worker threads and hands them out by position to one calling
 * thread. Work claims chunk numbers in rising order under the mutex, fills a chunk with the mutex
 * released and then marks it ready. Take waits for the chunk its position falls in and gives
 * passed chunks back by clearing their ready flag. Both sides wake each other through one
 * condition variable, and the size of the ring bounds how far the workers run ahead.
 */
#include "dataset/RecordBytesAhead.h"

#include <algorithm>
#include <utility>

namespace tambrel::dataset {

// The chunk count rounds up: 5000 records in chunks of 2048 make 3 chunks, the last with 904
// records.
RecordBytesAhead::RecordBytesAhead(const RecordByteRoute& route, const packet::RecordSource& source,
                                   std::function<uint32_t(size_t)> record_at, size_t count,
                                   int workers, size_t chunk_records)
    : route_(route),
      source_(source),
      record_at_(std::move(record_at)),
      count_(count),
      chunk_records_(std::max<size_t>(chunk_records, 1)),
      chunk_count_((count_ + chunk_records_ - 1) / chunk_records_) {
  const size_t threads = static_cast<size_t>(std::max(workers, 1));
  // Enough chunks for every worker to have one under way and one done.
  ring_.resize(2 * threads + 1);
  // Threads start once the ring has its final size, because Work keeps pointers into it; two
  // workers share five places.
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

RecordBytesAhead::~RecordBytesAhead() {
  {
    // Set under the mutex, or a worker that has just tested its condition but is not yet asleep
    // would miss the wake-up and join would hang.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void RecordBytesAhead::Fill(Chunk& chunk, size_t index) const {
  chunk.bytes.clear();
  chunk.ends.clear();
  chunk.built.clear();
  std::vector<packet::HeldCell> cells;
  std::string record;
  const size_t first = index * chunk_records_;
  const size_t last = std::min(first + chunk_records_, count_);
  for (size_t position = first; position < last; ++position) {
    const uint32_t at = record_at_(position);
    const bool built = at != kNotFromSource && source_.StoredCells(at, &cells) &&
                       route_.Build(source_, cells, &record);
    if (built) chunk.bytes += record;
    // A record not built gets an end too, equal to the one before, so that offsets keep matching
    // positions: lengths 10, none and 5 give ends 10, 10 and 15.
    chunk.ends.push_back(chunk.bytes.size());
    chunk.built.push_back(built ? 1 : 0);
  }
}

void RecordBytesAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The next chunk, once its place in the ring is free: taken and not
    // being read.
    size_t index = 0;
    Chunk* chunk = nullptr;
    changed_.wait(lock, [&] {
      if (stopping_ || next_to_fill_ >= chunk_count_) return true;
      Chunk& place = ring_[next_to_fill_ % ring_.size()];
      return !place.filling && !place.ready;
    });
    if (stopping_ || next_to_fill_ >= chunk_count_) return;
    index = next_to_fill_++;
    chunk = &ring_[index % ring_.size()];
    chunk->filling = true;
    chunk->index = index;
    lock.unlock();
    // An exception leaving the thread would end the process, and a chunk not marked ready would
    // keep Take waiting.
    try {
      Fill(*chunk, index);
    } catch (...) {
      // Out of memory, say: every record of the chunk takes the planned
      // route, which reports what it meets.
      chunk->bytes.clear();
      chunk->ends.assign(std::min(chunk_records_, count_ - index * chunk_records_), 0);
      chunk->built.assign(chunk->ends.size(), 0);
    }
    lock.lock();
    chunk->filling = false;
    chunk->ready = true;
    changed_.notify_all();
  }
}

bool RecordBytesAhead::Take(size_t position, std::string_view* bytes) {
  if (position >= count_) return false;
  const size_t index = position / chunk_records_;
  Chunk& chunk = ring_[index % ring_.size()];
  if (taken_chunk_ != index) {
    // Each chunk up to this one is waited for in turn and given back once
    // passed, skipped ones too: the workers fill the ring in order.
    std::unique_lock<std::mutex> lock(mutex_);
    for (size_t next = taken_chunk_ == SIZE_MAX ? 0 : taken_chunk_ + 1; next <= index; ++next) {
      if (taken_chunk_ != SIZE_MAX) {
        ring_[taken_chunk_ % ring_.size()].ready = false;
        changed_.notify_all();
      }
      taken_chunk_ = next;
      Chunk& waited = ring_[next % ring_.size()];
      changed_.wait(lock, [&] { return waited.ready && waited.index == next; });
    }
  }
  // The chunk is read without the mutex: workers leave a ready place alone until Take clears the
  // flag.
  const size_t offset = position - index * chunk_records_;
  if (chunk.built[offset] == 0) return false;
  const size_t begin = offset == 0 ? 0 : chunk.ends[offset - 1];
  *bytes = std::string_view(chunk.bytes).substr(begin, chunk.ends[offset] - begin);
  return true;
}

int WorkersForRecords(size_t records) {
  constexpr size_t kRecordsWorthAWorker = 4096;
  if (records < kRecordsWorthAWorker) return 0;
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which counts as a single
  // processor here.
  if (processors < 2) return 0;
  return processors >= 3 ? 2 : 1;
}

}  // namespace tambrel::dataset
