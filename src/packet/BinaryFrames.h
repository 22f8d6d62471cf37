#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packet/DecodeResult.h"
#include "packet/FieldKinds.h"

namespace tambrel::packet {

// Bounds-checked reading of the binary form's bytes, for the decoder and for
// the encoder's check that a kept property still frames as it says. Nothing
// here reads past the bytes it was given.

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  size_t pos() const { return pos_; }
  size_t left() const { return bytes_.size() - pos_; }
  size_t size() const { return bytes_.size(); }

  // Each returns false, and moves nothing, when too few bytes are left.
  bool Take(size_t count, std::string_view* out);
  bool Uint(size_t width, uint64_t* value);  // little-endian, width <= 8
  bool U16(uint16_t* value);

  // The bytes from `from` up to the current position.
  std::string_view Slice(size_t from) const { return bytes_.substr(from, pos_ - from); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A value as framed: everything it takes (`framed`) and the bytes after any
// length prefix or array count (`content`).
struct FramedValue {
  std::string_view framed;
  std::string_view content;
};

// Reads values framed by a size and a type word: fixed, varying (a length
// prefix of 1, 2 or 4 bytes) or arrays (a u32 count, then the elements).
class FrameReader {
 public:
  explicit FrameReader(ByteReader& reader) : reader_(reader) {}

  // Reads one value at the reader's position. `descriptor_offset` is where
  // the framing was declared, for an unusable prefix size. On failure error()
  // names the defect and its offset; the reader's position is then unspecified.
  bool Read(BinaryFraming framing, size_t descriptor_offset, FramedValue* value);

  const DecodeResult& error() const { return error_; }

 private:
  bool ReadVarying(BinaryFraming framing, std::string_view* content);
  bool Fail(const char* reason, size_t offset);

  ByteReader& reader_;
  DecodeResult error_;
};

}  // namespace tambrel::packet
