#include "packet/RecordStore.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace tambrel::packet {
namespace {

enum CellTag : uint8_t {
  kTagNull = 0,
  kTagInteger = 1,
  kTagDouble = 2,
  kTagFalse = 3,
  kTagTrue = 4,
  kTagBytes = 5,
};

constexpr size_t kWidestNumber = 8;  // the widest number or date of a file form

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
      default: {
        const std::string_view bytes = Bytes();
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
  const unsigned char* at_;
};

size_t NullFlagBytesOf(size_t values) { return (values + 3) / 4; }

}  // namespace

void RecordStore::FreeBytes::operator()(char* bytes) const { std::free(bytes); }

RecordStore::RecordStore(std::initializer_list<StoredRecord> records) { *this = records; }

RecordStore& RecordStore::operator=(std::initializer_list<StoredRecord> records) {
  clear();
  for (const StoredRecord& record : records) push_back(record);
  return *this;
}

RecordStore::RecordStore(const RecordStore& other) { *this = other; }

RecordStore& RecordStore::operator=(const RecordStore& other) {
  if (this == &other) return *this;
  clear();
  Grow(other.size_);
  if (other.size_ != 0) std::memcpy(bytes_.get(), other.bytes_.get(), other.size_);
  size_ = other.size_;
  starts_ = other.starts_;
  widest_file_size_ = other.widest_file_size_;
  return *this;
}

RecordStore::RecordStore(RecordStore&& other) noexcept { *this = std::move(other); }

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
  if (this == &other) return *this;
  bytes_ = std::move(other.bytes_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  starts_ = std::move(other.starts_);
  widest_file_size_ = other.widest_file_size_;
  other.size_ = 0;
  other.capacity_ = 0;
  other.starts_.clear();
  other.widest_file_size_ = 0;
  return *this;
}

RecordStore::~RecordStore() = default;

void RecordStore::clear() {
  bytes_.reset();
  size_ = 0;
  capacity_ = 0;
  starts_ = std::vector<uint64_t>();
  widest_file_size_ = 0;
}

void RecordStore::reserve(size_t records, size_t bytes) {
  starts_.reserve(starts_.size() + records);
  if (bytes > capacity_ - size_) {
    const size_t wanted = size_ + bytes;
    char* grown = static_cast<char*>(std::realloc(bytes_.get(), wanted));
    if (grown == nullptr) throw std::bad_alloc();
    (void)bytes_.release();
    bytes_.reset(grown);
    capacity_ = wanted;
  }
}

void RecordStore::Grow(size_t more) {
  if (more <= capacity_ - size_) return;
  size_t wanted = capacity_ < 4096 ? 4096 : capacity_ * 2;
  if (wanted - size_ < more) wanted = size_ + more;
  char* grown = static_cast<char*>(std::realloc(bytes_.get(), wanted));
  if (grown == nullptr) throw std::bad_alloc();
  (void)bytes_.release();
  bytes_.reset(grown);
  capacity_ = wanted;
}

namespace {

char* PutNumber(char* at, uint64_t number) {
  while (number >= 0x80) {
    *at++ = static_cast<char>((number & 0x7F) | 0x80);
    number >>= 7;
  }
  *at++ = static_cast<char>(number);
  return at;
}

constexpr size_t kMostNumberBytes = 10;  // a 64-bit number in base 128

}  // namespace

void RecordStore::Append(uint8_t state, const std::vector<Value>& values) {
  // Room for the whole record first, so that a failure leaves the store as
  // it was and the writing below needs no checks.
  size_t most = 1 + kMostNumberBytes;
  for (const Value& value : values) {
    const std::string* bytes = std::get_if<std::string>(&value);
    most += 1 + kMostNumberBytes + (bytes != nullptr ? bytes->size() : 0);
  }
  starts_.push_back(size_);
  try {
    Grow(most);
  } catch (...) {
    starts_.pop_back();
    throw;
  }

  char* at = bytes_.get() + size_;
  *at++ = static_cast<char>(state);
  at = PutNumber(at, values.size());
  size_t widest = 1 + NullFlagBytesOf(values.size());
  for (const Value& value : values) {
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
  size_ = static_cast<size_t>(at - bytes_.get());
  widest_file_size_ += widest;
}

void RecordStore::Load(size_t index, StoredRecord* record) const {
  CellReader reader(bytes_.get() + starts_[index]);
  record->state = reader.Byte();
  record->values.resize(reader.Number());
  for (Value& value : record->values) reader.Read(&value);
}

const StoredRecord RecordStore::operator[](size_t index) const {
  StoredRecord record;
  Load(index, &record);
  return record;
}

uint8_t RecordStore::State(size_t index) const {
  return static_cast<uint8_t>(bytes_.get()[starts_[index]]);
}

void RecordStore::SetState(size_t index, uint8_t state) {
  bytes_.get()[starts_[index]] = static_cast<char>(state);
}

void RecordStore::resize(size_t count) {
  if (count >= size()) {
    const std::vector<Value> none;
    while (size() < count) Append(0, none);
    return;
  }
  // Rebuilt, so that the estimate of the file size drops the cut records.
  RecordStore kept;
  StoredRecord record;
  for (size_t i = 0; i < count; ++i) {
    Load(i, &record);
    kept.push_back(record);
  }
  *this = std::move(kept);
}

void RecordStore::Set(size_t index, const StoredRecord& record) {
  RecordStore rebuilt;
  rebuilt.reserve(size(), size_);
  StoredRecord kept;
  for (size_t i = 0; i < size(); ++i) {
    if (i == index) {
      rebuilt.push_back(record);
    } else {
      Load(i, &kept);
      rebuilt.push_back(kept);
    }
  }
  *this = std::move(rebuilt);
}

}  // namespace tambrel::packet
