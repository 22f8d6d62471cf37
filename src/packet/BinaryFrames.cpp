/*
 * Splits framed values out of a byte view without copying them. FrameReader takes bytes through
 * the caller's ByteReader, whose position moves past each part as it is read, and the results are
 * views into the same bytes, which must outlive them. A read that fails returns false up through
 * Read at once.
 */
#include "packet/BinaryFrames.h"

#include "packet/BinaryFormat.h"

namespace tambrel::packet {
namespace {

bool IsPrefixSize(size_t size) { return size == 1 || size == 2 || size == 4; }

bool IsTextCode(uint16_t type_word) {
  const uint16_t base = type_word & kTypeBaseMask;
  return base == kCodeString || base == kCodeWideString;
}

}  // namespace

bool ByteReader::Take(size_t count, std::string_view* out) {
  // Compared with what is left, since pos_ + count could overflow for a huge count.
  if (count > left()) return false;
  *out = bytes_.substr(pos_, count);
  pos_ += count;
  return true;
}

bool ByteReader::Uint(size_t width, uint64_t* value) {
  std::string_view raw;
  if (!Take(width, &raw)) return false;
  *value = ReadLittleEndian(raw);
  return true;
}

bool ByteReader::U16(uint16_t* value) {
  uint64_t raw;
  if (!Uint(2, &raw)) return false;
  *value = static_cast<uint16_t>(raw);
  return true;
}

bool FrameReader::Read(BinaryFraming framing, size_t descriptor_offset, FramedValue* value) {
  const size_t start = reader_.pos();
  const bool varying = (framing.type_word & kTypeVarying) != 0;
  if (varying && !IsPrefixSize(framing.size)) {
    return Fail("unsupported length prefix size", descriptor_offset);
  }
  if ((framing.type_word & kTypeArray) != 0) {
    uint64_t count;
    if (!reader_.Uint(4, &count)) return Fail("array count runs past the end", start);
    if (!varying) {
      std::string_view elements;
      // The 64-bit product is checked before Take, whose size_t may be narrower.
      if (count * framing.size > reader_.left() || !reader_.Take(count * framing.size, &elements)) {
        return Fail("array count runs past the end", start);
      }
    } else {
      // Each element takes at least its prefix, so an impossible count fails before the loop:
      // 1,000 elements with 2-byte prefixes need 2,000 bytes left.
      if (count * framing.size > reader_.left()) {
        return Fail("array count runs past the end", start);
      }
      for (uint64_t i = 0; i < count; ++i) {
        std::string_view ignored;
        if (!ReadVarying(framing, &ignored)) return false;
      }
    }
    value->framed = reader_.Slice(start);
    // Drops only the array count; in a varying array each element keeps its own prefix in
    // `content`.
    value->content = value->framed.substr(4);
    return true;
  }
  if (varying) {
    if (!ReadVarying(framing, &value->content)) return false;
  } else if (!reader_.Take(framing.size, &value->content)) {
    return Fail("value runs past the end", start);
  }
  value->framed = reader_.Slice(start);
  return true;
}

bool FrameReader::ReadVarying(BinaryFraming framing, std::string_view* content) {
  const size_t start = reader_.pos();
  uint64_t length;
  // left() is evaluated after Uint has passed the prefix, so `length` is held against the bytes
  // behind it.
  if (!reader_.Uint(framing.size, &length) || length > reader_.left()) {
    return Fail(IsTextCode(framing.type_word) ? "string length runs past the end"
                                              : "value length runs past the end",
                start);
  }
  return reader_.Take(length, content);
}

bool FrameReader::Fail(const char* reason, size_t offset) {
  error_ = DecodeResult::AtOffset(reason, offset);
  return false;
}

}  // namespace tambrel::packet
