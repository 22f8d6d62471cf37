/*
 * Keeps records as encoded bytes in large blocks and decodes them again on each read. Append
 * writes a record where Room points and notes its offset and state; Load finds it through RecordAt
 * and walks it with CellReader, or asks the source for records below `source_size_`. Writer and
 * reader must agree exactly, as nothing checks the bytes when they are read. Set and a cutting
 * resize build a new store with Rebuilt and move it in. `states_` counts from the source's first
 * record but `starts_` from the store's own first, so their sizes differ by `source_size_`.
 */
#include "packet/RecordStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "packet/BinaryFormat.h"
#include "platform/LargeBuffers.h"

namespace tambrel::packet {
namespace {

enum CellTag : uint8_t {
  kTagNull = 0,
  kTagInteger = 1,
  kTagDouble = 2,
  kTagFalse = 3,
  kTagTrue = 4,
  kTagBytes = 5,
  kTagUnchanged = 6,
  kTagStoredNull = 7,
};

constexpr size_t kWidestNumber = 8;  // the widest number or date of a file form

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. Without it -1 would take ten bytes in base 128.
uint64_t ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

int64_t UnZigZag(uint64_t number) {
  return static_cast<int64_t>(number >> 1) ^ -static_cast<int64_t>(number & 1);
}

// Walks one encoded record. The store writes every record it reads, so the
// reader trusts the encoding.
class CellReader {
 public:
  explicit CellReader(const char* at) : at_(reinterpret_cast<const unsigned char*>(at)) {}

  uint8_t Byte() { return *at_++; }

  // Lowest seven bits first, the high bit meaning that more follow: 0xAC 0x02 gives 0x2C + (2 <<
  // 7) = 300, which PutNumber writes as those two bytes.
  uint64_t Number() {
    uint64_t number = 0;
    for (unsigned shift = 0;; shift += 7) {
      const unsigned char byte = *at_++;
      number |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return number;
    }
  }

  double Double() {
    double number;
    // A double follows its one-byte tag and may lie at any address, so it is copied out rather
    // than read through a cast pointer.
    std::memcpy(&number, at_, sizeof number);
    at_ += sizeof number;
    return number;
  }

  std::string_view Bytes() {
    const size_t size = Number();
    const std::string_view bytes(reinterpret_cast<const char*>(at_), size);
    at_ += size;
    return bytes;
  }

  // Reads the next cell into `*value`, reusing a string already there.
  void Read(Value* value) {
    switch (Byte()) {
      case kTagNull:
        *value = std::monostate{};
        break;
      case kTagInteger:
        *value = UnZigZag(Number());
        break;
      case kTagDouble:
        *value = Double();
        break;
      case kTagFalse:
        *value = false;
        break;
      case kTagTrue:
        *value = true;
        break;
      case kTagUnchanged:
        *value = Unchanged{};
        break;
      case kTagStoredNull:
        *value = StoredNull{};
        break;
      default: {
        const std::string_view bytes = Bytes();
        // The view points into the block, so the text is copied. assign can reuse the string's
        // capacity; any other alternative has to be replaced first.
        if (std::string* text = std::get_if<std::string>(value)) {
          text->assign(bytes);
        } else {
          value->emplace<std::string>(bytes);
        }
        break;
      }
    }
  }

 private:
  // Unsigned, so that a byte of 0x80 or more is not sign-extended when it is widened.
  const unsigned char* at_;
};

// Offsets in a block are 32 bits wide.
constexpr size_t kMostBlockBytes = std::numeric_limits<uint32_t>::max();
// Blocks start small for small packets and grow to a size whose allocation
// comes straight from the system and goes back to it whole.
constexpr size_t kFirstBlock = size_t{1} << 16;
constexpr size_t kLargestBlock = size_t{1} << 26;

char* PutNumber(char* at, uint64_t number) {
  while (number >= 0x80) {
    *at++ = static_cast<char>((number & 0x7F) | 0x80);
    number >>= 7;
  }
  *at++ = static_cast<char>(number);
  return at;
}

// Nine groups of seven bits hold 63 bits, so the 64th needs a tenth byte.
constexpr size_t kMostNumberBytes = 10;  // a 64-bit number in base 128

}  // namespace

RecordStore::RecordStore(std::initializer_list<StoredRecord> records) { *this = records; }

RecordStore& RecordStore::operator=(std::initializer_list<StoredRecord> records) {
  clear();
  for (const StoredRecord& record : records) push_back(record);
  return *this;
}

// The states are copied up front so that SetState can change them while the source stays as it is.
// A null or empty source gives a plain empty store. `widest_file_size_` stays 0, as WidestFileSize
// adds the source's own figure.
RecordStore::RecordStore(std::shared_ptr<const RecordSource> source) {
  if (source == nullptr || source->size() == 0) return;
  source_size_ = source->size();
  states_.resize(source_size_);
  for (size_t i = 0; i < source_size_; ++i) states_[i] = source->State(i);
  source_ = std::move(source);
}

RecordStore::RecordStore(const RecordStore& other) { *this = other; }

RecordStore& RecordStore::operator=(const RecordStore& other) {
  if (this == &other) return *this;
  // Everything that can run out of memory is built in locals first; the store is changed only once
  // all of it has succeeded.
  std::vector<Block> blocks;
  blocks.reserve(other.blocks_.size());
  for (const Block& block : other.blocks_) {
    Block copy;
    copy.bytes.reset(new char[block.size == 0 ? 1 : block.size]);
    if (block.size != 0) std::memcpy(copy.bytes.get(), block.bytes.get(), block.size);
    // The copy has no spare room, so the next Append to it opens a new block.
    copy.size = copy.capacity = block.size;
    copy.first_record = block.first_record;
    blocks.push_back(std::move(copy));
  }
  std::vector<uint32_t> starts = other.starts_;
  std::vector<uint8_t> states = other.states_;
  source_ = other.source_;  // shared: a source never changes
  source_size_ = other.source_size_;
  blocks_ = std::move(blocks);
  starts_ = std::move(starts);
  states_ = std::move(states);
  widest_file_size_ = other.widest_file_size_;
  return *this;
}

RecordStore::RecordStore(RecordStore&& other) noexcept { *this = std::move(other); }

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::move(other.blocks_);
  source_ = std::move(other.source_);
  source_size_ = other.source_size_;
  starts_ = std::move(other.starts_);
  states_ = std::move(other.states_);
  widest_file_size_ = other.widest_file_size_;
  // Moving leaves the plain numbers behind; a `source_size_` without its source would send Load to
  // a null pointer.
  other.clear();
  return *this;
}

RecordStore::~RecordStore() = default;

void RecordStore::clear() {
  blocks_ = std::vector<Block>();
  source_ = nullptr;
  source_size_ = 0;
  starts_ = std::vector<uint32_t>();
  states_ = std::vector<uint8_t>();
  widest_file_size_ = 0;
}

void RecordStore::reserve(size_t records, size_t bytes) {
  starts_.reserve(starts_.size() + records);
  states_.reserve(states_.size() + records);
  if (bytes > kMostBlockBytes) bytes = kMostBlockBytes;
  // An empty block may be left behind the new one; RecordAt allows for that.
  if (bytes != 0 && (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < bytes)) {
    // A hint: without one block that large, records go into smaller ones.
    Block block;
    block.bytes.reset(new (std::nothrow) char[bytes]);
    if (block.bytes == nullptr) return;
    AdviseLargeBuffer(block.bytes.get(), bytes);
    block.capacity = bytes;
    block.first_record = starts_.size();
    blocks_.push_back(std::move(block));
  }
}

char* RecordStore::Room(size_t more) {
  // The second test keeps the start of the next record within the 32 bits of `starts_`. A block
  // can pass that size only when a single record needed a larger one, and then takes no more.
  if (!blocks_.empty() && blocks_.back().capacity - blocks_.back().size >= more &&
      blocks_.back().size <= kMostBlockBytes) {
    Block& last = blocks_.back();
    return last.bytes.get() + last.size;
  }
  // Capacities double from 64 KiB up to 64 MiB; only a record that needs more gets a larger block.
  size_t capacity = blocks_.empty() ? kFirstBlock : blocks_.back().capacity * 2;
  if (capacity > kLargestBlock) capacity = kLargestBlock;
  if (capacity < more) capacity = more;
  Block block;
  block.bytes.reset(new char[capacity]);
  AdviseLargeBuffer(block.bytes.get(), capacity);
  block.capacity = capacity;
  block.first_record = starts_.size();
  blocks_.push_back(std::move(block));
  return blocks_.back().bytes.get();
}

const char* RecordStore::RecordAt(size_t index) const {
  index -= source_size_;
  // The last block whose first record is at or before `index`; blocks that
  // took no record share their first record with the next one.
  const auto after = std::upper_bound(
      blocks_.begin(), blocks_.end(), index,
      [](size_t record, const Block& block) { return record < block.first_record; });
  // With blocks whose first records are 0, 3 and 3, index 2 finds the first block and index 3 the
  // last, the middle one being empty. The index must be below size() and not the source's, or
  // there is no block to step back to.
  return (after - 1)->bytes.get() + starts_[index];
}

void RecordStore::Append(uint8_t state, const std::vector<Value>& values) {
  // Room for the whole record first, so that a failure leaves the store as
  // it was and the writing below needs no checks.
  size_t most = kMostNumberBytes;
  for (const Value& value : values) {
    const std::string* bytes = std::get_if<std::string>(&value);
    // A tag, the longest length or number, and the text; a double's 8 bytes fit in the same 10.
    // For the integer 5 and the text "abc" this asks for 10 + 11 + 14 = 35 bytes, of which 8 are
    // used.
    most += 1 + kMostNumberBytes + (bytes != nullptr ? bytes->size() : 0);
  }
  // The index grows first: once the bytes are written, nothing can fail.
  if (starts_.size() == starts_.capacity()) starts_.reserve(2 * starts_.size() + 16);
  if (states_.size() == states_.capacity()) states_.reserve(2 * states_.size() + 16);
  char* const start = Room(most);
  Block& block = blocks_.back();

  char* at = PutNumber(start, values.size());
  size_t widest = 1 + NullFlagBytes(values.size());
  for (const Value& value : values) {
    // The cases are positions in Value's list of alternatives, not tags: alternative 5 is written
    // with tag 6. Reordering Value means changing them here.
    switch (value.index()) {
      case 0:
        *at++ = static_cast<char>(kTagNull);
        break;
      case 1:
        *at++ = static_cast<char>(kTagInteger);
        at = PutNumber(at, ZigZag(std::get<int64_t>(value)));
        widest += kWidestNumber;
        break;
      case 2: {
        const double number = std::get<double>(value);
        *at++ = static_cast<char>(kTagDouble);
        std::memcpy(at, &number, sizeof number);
        at += sizeof number;
        widest += kWidestNumber;
        break;
      }
      case 3:
        *at++ = static_cast<char>(std::get<bool>(value) ? kTagTrue : kTagFalse);
        widest += kWidestNumber;
        break;
      case 5:
        *at++ = static_cast<char>(kTagUnchanged);
        break;
      case 6:
        *at++ = static_cast<char>(kTagStoredNull);
        break;
      default: {
        const std::string& bytes = std::get<std::string>(value);
        *at++ = static_cast<char>(kTagBytes);
        at = PutNumber(at, bytes.size());
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
        widest += 4 + 2 * bytes.size();
        break;
      }
    }
  }
  // Noted before `block.size` grows, since the offset is where this record begins.
  starts_.push_back(static_cast<uint32_t>(block.size));
  states_.push_back(state);
  block.size += static_cast<size_t>(at - start);
  widest_file_size_ += widest;
}

void RecordStore::Load(size_t index, StoredRecord* record) const {
  // Taken from `states_` for the source's records too, so that a change by SetState is seen.
  record->state = states_[index];
  if (index < source_size_) {
    source_->LoadValues(index, &record->values);
    return;
  }
  CellReader reader(RecordAt(index));
  // Resizing keeps the values already there, and with them the strings that Read reuses.
  record->values.resize(reader.Number());
  for (Value& value : record->values) reader.Read(&value);
}

const StoredRecord RecordStore::operator[](size_t index) const {
  StoredRecord record;
  Load(index, &record);
  return record;
}

void RecordStore::resize(size_t count) {
  if (count >= size()) {
    const std::vector<Value> none;
    while (size() < count) Append(0, none);
    return;
  }
  // Rebuilt, so that the estimate of the file size drops the cut records.
  *this = Rebuilt(count, count, nullptr);
}

// The old store stays whole until the new one is complete, so a failure on the way changes
// nothing, and `record` is still readable while it is copied.
void RecordStore::Set(size_t index, const StoredRecord& record) {
  *this = Rebuilt(size(), index, &record);
}

RecordStore RecordStore::Rebuilt(size_t count, size_t replaced,
                                 const StoredRecord* replacement) const {
  RecordStore rebuilt;
  rebuilt.reserve(count);
  StoredRecord kept;
  for (size_t i = 0; i < count; ++i) {
    // resize passes `count` as `replaced`, which `i` never reaches, so its null replacement is not
    // touched.
    if (i == replaced) {
      rebuilt.push_back(*replacement);
    } else {
      // One record serves the whole loop, so its strings are reused. The source's records are
      // decoded and appended too, which leaves the result without a source.
      Load(i, &kept);
      rebuilt.push_back(kept);
    }
  }
  return rebuilt;
}

}  // namespace tambrel::packet
