#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::packet {

// How the binary form frames field kinds and properties. Every framing choice
// that no real file has shown ("ours") lives in the tables of this header, so
// that a real file showing otherwise is corrected in one place.

// The two columns that frame a value: the size and the type word.
struct BinaryFraming {
  uint16_t size = 0;
  uint16_t type_word = 0;
  friend bool operator==(const BinaryFraming&, const BinaryFraming&) = default;
};

inline constexpr uint16_t kTypeBaseMask = 0x003F;
inline constexpr uint16_t kTypeVarying = 0x0040;  // length prefix `size` bytes wide
inline constexpr uint16_t kTypeArray = 0x0080;    // u32 count, then elements

// Base codes of the type word.
enum TypeCode : uint16_t {
  kCodeSigned = 1,
  kCodeUnsigned = 2,
  kCodeBoolean = 3,
  kCodeFloat = 4,
  kCodeFixed = 5,
  kCodeDate = 6,
  kCodeTime = 7,
  kCodeDateTime = 8,
  kCodeString = 9,
  kCodeWideString = 10,
  kCodeBytes = 11,
  kCodeNestedRecord = 12,
  kCodeArray = 13,
  kCodeNestedTable = 14,
};

// One way the binary form frames a field of a kind.
struct FieldFramingRow {
  FieldKind kind;
  BinaryFraming framing;  // size ignored when `any_size`
  bool any_size;          // fixed bytes (size = WIDTH) and nested fields
  const char* subtype;    // the SUBTYPE that selects this row, or null
  bool seen;              // false: ours
};

// Reading: a field takes the kind of the row whose framing matches and whose
// SUBTYPE equals the field's, else of the matching row without a SUBTYPE.
// Writing a field that has no framing yet (loaded from XML): the first row of
// its kind, except that strings take size 2 when WIDTH > 255, and bytes are
// fixed of size WIDTH when WIDTH is 1..65535, else varying.
inline constexpr FieldFramingRow kFieldFramings[] = {
    {FieldKind::kInt32, {4, kCodeSigned}, false, nullptr, true},
    {FieldKind::kInt16, {2, kCodeSigned}, false, nullptr, false},
    {FieldKind::kInt64, {8, kCodeSigned}, false, nullptr, false},
    {FieldKind::kUInt16, {2, kCodeUnsigned}, false, nullptr, false},
    {FieldKind::kUInt32, {4, kCodeUnsigned}, false, nullptr, false},
    {FieldKind::kBoolean, {2, kCodeBoolean}, false, nullptr, false},
    {FieldKind::kFloat, {8, kCodeFloat}, false, nullptr, true},
    {FieldKind::kMoney, {8, kCodeFloat}, false, "Money", true},
    {FieldKind::kFixed, {8, kCodeFixed}, false, nullptr, false},
    {FieldKind::kDate, {4, kCodeDate}, false, nullptr, true},
    {FieldKind::kTime, {4, kCodeTime}, false, nullptr, false},
    {FieldKind::kDateTime, {8, kCodeDateTime}, false, nullptr, true},
    {FieldKind::kString, {1, kCodeString | kTypeVarying}, false, nullptr, true},
    {FieldKind::kString, {2, kCodeString | kTypeVarying}, false, nullptr, false},
    {FieldKind::kWideString, {2, kCodeWideString | kTypeVarying}, false, nullptr, false},
    {FieldKind::kBytes, {0, kCodeBytes}, true, nullptr, false},
    {FieldKind::kBytes, {2, kCodeBytes | kTypeVarying}, false, nullptr, false},
    {FieldKind::kBlob, {4, kCodeBytes | kTypeVarying}, false, "Binary", false},
    {FieldKind::kMemo, {4, kCodeBytes | kTypeVarying}, false, "Text", false},
    {FieldKind::kGraphic, {4, kCodeBytes | kTypeVarying}, false, "Graphics", false},
    {FieldKind::kWideMemo, {4, kCodeBytes | kTypeVarying}, false, "WideText", false},
    {FieldKind::kBlob, {4, kCodeBytes | kTypeVarying}, false, nullptr, false},
    {FieldKind::kNestedRecord, {0, kCodeNestedRecord}, true, nullptr, false},
    {FieldKind::kArray, {0, kCodeArray}, true, nullptr, false},
    {FieldKind::kNestedTable, {0, kCodeNestedTable}, true, nullptr, false},
};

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
};

// Properties of other names (all ours): integers, booleans, 8-bit text.
inline constexpr BinaryFraming kIntPropertyFraming{4, kCodeSigned};  // 8 bytes when needed
inline constexpr BinaryFraming kBoolPropertyFraming{2, kCodeBoolean};
inline constexpr BinaryFraming kTextPropertyFraming{2, kCodeString | kTypeVarying};

// Values (ours unless noted).
// A true boolean is written as 1 (any non-zero value reads as true).
inline constexpr uint16_t kBooleanTrue = 1;
// An empty non-null 8-bit string is stored as length 1 and one 00 byte
// (seen); an empty non-null wide string likewise as one 00 00 unit (ours).
inline constexpr std::string_view kEmptyStringStored("\0", 1);
inline constexpr std::string_view kEmptyWideStringStored("\0\0", 2);
// 8-bit text properties count a trailing 00 byte (seen on SUBTYPE).
inline constexpr bool kTextPropertyHasTrailingNul = true;
// A value shorter than its fixed-size bytes field is padded with 00 bytes.
inline constexpr char kFixedBytesPadding = '\0';

// The framing written for a field of `kind` that has none yet; `width` is its
// WIDTH. Nothing for kUnset, which the binary form cannot hold.
std::optional<BinaryFraming> DefaultFraming(FieldKind kind, std::optional<int64_t> width);

// The kind of a field framed as `framing` with SUBTYPE `subtype`: a row of
// the table, or kArray for any known base code with the array flag. Nothing
// when the binary form has no such field.
std::optional<FieldKind> KindFromFraming(BinaryFraming framing,
                                         std::optional<std::string_view> subtype);

// The framing written for the known property `name`, or nothing.
std::optional<BinaryFraming> KnownPropertyFraming(std::string_view name);

// Little-endian helpers of the binary form. ReadLittleEndian reads
// bytes.size() (at most 8) bytes; AppendLittleEndian writes the low `width`
// bytes of `value`.
uint64_t ReadLittleEndian(std::string_view bytes);
void AppendLittleEndian(std::string& out, uint64_t value, size_t width);

}  // namespace tambrel::packet
