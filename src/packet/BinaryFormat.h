#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packet/FieldKinds.h"

namespace tambrel::packet {

// The constants of the binary form (its byte layout is drawn in
// BinaryCodec.h), shared by the decoder, the encoder, form detection and the
// property helpers of the packet model. Every choice that no real file has
// shown is marked "ours".

inline constexpr std::string_view kBinarySignature("\x96\x19\xE0\xBD", 4);

inline constexpr size_t kHeaderSize = 24;
// Header words that hold the same value in every real file; other values are
// refused rather than silently rewritten.
struct FixedHeaderWord {
  size_t offset;
  uint32_t value;
};
inline constexpr FixedHeaderWord kFixedHeaderWords[] = {{8, 24}};
// The version word: 1 in flat packets, 2 (seen) in every real packet with a
// nested record, an array or a field of kind 27.
inline constexpr size_t kVersionOffset = 4;
inline constexpr uint32_t kFlatVersion = 1, kNestedVersion = 2;
// The word at byte 18: 3 when the metadata fits in 65,535 bytes, 1 (seen)
// when it does not; the record offset is then 0.
inline constexpr size_t kMetadataWordOffset = 18;
inline constexpr uint32_t kShortMetadataWord = 3, kLongMetadataWord = 1;
// Where the header holds the field count (u16), the stored record count
// (u32) and the record offset (u16).
inline constexpr size_t kFieldCountOffset = 12, kRecordCountOffset = 14, kRecordOffsetOffset = 22;

// The smallest field descriptor (empty name, four u16) and property (empty
// name, two u16, empty payload): the bounds for declared counts.
inline constexpr size_t kMinFieldDescriptor = 9, kMinProperty = 5;
// The record offset is a u16: metadata that ends past it takes the long
// metadata header.
inline constexpr size_t kMaxMetadataEnd = 0xFFFF;
inline constexpr size_t kMaxNameBytes = 255;

// Null flags, two bits a field.
// 1 is null too (seen, on values null where they came from): kept apart as
// StoredNull. 2 is null, or in a version made by an edit a value the edit
// did not change (Unchanged).
inline constexpr uint8_t kNullFlagStored = 0, kNullFlagStoredNull = 1, kNullFlagNull = 2;
inline constexpr size_t NullFlagBytes(size_t field_count) { return (2 * field_count + 7) / 8; }

// Known properties: the framing written for them.
struct PropertyFramingRow {
  const char* name;
  BinaryFraming framing;
  bool seen;
};
inline constexpr PropertyFramingRow kPropertyFramings[] = {
    {"WIDTH", {2, kCodeUnsigned}, true},      {"SUBTYPE", {2, kCodeString | kTypeVarying}, true},
    {"DECIMALS", {2, kCodeUnsigned}, false},  {"CHANGE_LOG", {4, kCodeUnsigned | kTypeArray}, true},
    {"AUTOINCVALUE", {4, kCodeSigned}, true}, {"DISABLE_INSERTS", {2, kCodeBoolean}, false},
    {"LCID", {4, kCodeSigned}, false},
    // Field numbers (from 1; DEFAULT_ORDER may add 0x4000). Files hold u16
    // and u32 elements (both seen); a new one, or one read from XML, u32.
    {"DEFAULT_ORDER", {4, kCodeUnsigned | kTypeArray}, true},
    {"PRIMARY_KEY", {4, kCodeUnsigned | kTypeArray}, true},
    {"UNIQUE_KEY", {4, kCodeUnsigned | kTypeArray}, true},
};

// Properties of other names (all ours): integers, booleans, 8-bit text.
inline constexpr BinaryFraming kIntPropertyFraming{4, kCodeSigned};  // 8 bytes when needed
inline constexpr BinaryFraming kBoolPropertyFraming{2, kCodeBoolean};
inline constexpr BinaryFraming kTextPropertyFraming{2, kCodeString | kTypeVarying};

// Values (ours unless noted).
// A true boolean is written as FF FF, as the engine's files of the
// demo data hold it (seen; another file holds 01 00); any non-zero value
// reads as true.
inline constexpr uint16_t kBooleanTrue = 0xFFFF;
// A true boolean property is written as 1 (no file shows one).
inline constexpr uint16_t kBooleanPropertyTrue = 1;
// An empty non-null 8-bit string is stored as length 1 and one 00 byte
// (seen); an empty non-null wide string likewise as one 00 00 unit (ours).
inline constexpr std::string_view kEmptyStringStored("\0", 1);
inline constexpr std::string_view kEmptyWideStringStored("\0\0", 2);
// 8-bit text properties count a trailing 00 byte (seen on SUBTYPE).
inline constexpr bool kTextPropertyHasTrailingNul = true;
// A value shorter than its fixed-size bytes field is padded with 00 bytes.
inline constexpr char kFixedBytesPadding = '\0';

// The framing written for the known property `name`, or nothing.
std::optional<BinaryFraming> KnownPropertyFraming(std::string_view name);

// Little-endian integers. ReadLittleEndian reads bytes.size() (at most 8)
// bytes; AppendLittleEndian and PutLittleEndian write the low `width` (at
// most 8) bytes of `value`.
uint64_t ReadLittleEndian(std::string_view bytes);
void AppendLittleEndian(std::string& out, uint64_t value, size_t width);
// Overwrites the `width` bytes at `offset` of `out`, which must hold them.
void PutLittleEndian(std::string& out, size_t offset, uint64_t value, size_t width);
// The two's-complement value of the low `width` (1 to 8) bytes of `raw`.
int64_t SignExtend(uint64_t raw, size_t width);

}  // namespace tambrel::packet
