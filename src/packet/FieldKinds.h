#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tambrel::packet {

// The field kinds of the engine, and the one table that says everything the
// program knows of each: its name in reports, its XML keyword and SUBTYPE,
// how its values are held and how far an integer of it goes, and how the
// binary form frames it. The codecs, the text forms and the tools all read
// this table, so a kind is described once.
//
// Every binary framing that no real file has shown is marked `seen = false`
// ("ours"), so that a real file showing otherwise is corrected here.

// The kind of a field. Derived from the binary type word and SUBTYPE, or from
// the XML fieldtype and SUBTYPE.
enum class FieldKind : uint8_t {
  kUnset,         // no kind: the field gets no position
  kInt16,         // i2
  kInt32,         // i4 (also auto-increment, SUBTYPE "Autoinc")
  kInt64,         // i8
  kUInt16,        // ui2
  kUInt32,        // ui4
  kBoolean,       // boolean
  kFloat,         // r8
  kMoney,         // r8 with SUBTYPE "Money"
  kFixed,         // fixed: packed decimal in the binary form, held as int64 scaled by 10^decimals
  kDate,          // date: day number, day 1 = 0001-01-01
  kTime,          // time: milliseconds since midnight
  kDateTime,      // dateTime: day number * 86,400,000 + milliseconds, as a double
  kString,        // string: 8-bit text (Windows-1252 in the binary form)
  kWideString,    // string.uni: UTF-16LE in the binary form
  kBytes,         // bin.hex with WIDTH: fixed-length bytes (or varying, type 11 + 0x40 size 2)
  kBlob,          // bin.hex SUBTYPE "Binary"
  kMemo,          // bin.hex SUBTYPE "Text": 8-bit text
  kGraphic,       // bin.hex SUBTYPE "Graphics"
  kWideMemo,      // bin.hex SUBTYPE "WideText": UTF-16LE in the binary form
  kNestedRecord,  // type 12: definitions load, values are refused
  kArray,         // type 13: definitions load, values are refused
  kNestedTable,   // type 14 / fieldtype "nested": definitions load, values are refused
  kInt8,          // i1
  kUInt8,         // ui1
  kKind27,        // base kind 27: meaning unknown; its bytes are kept, its text is refused
};

// What a value of a kind is, and which alternative of a stored Value holds it.
enum class ValueClass : uint8_t {
  kNone,      // unset kind: no values
  kInteger,   // int64_t, within the kind's range
  kFixed,     // int64_t scaled by 10^DECIMALS
  kBoolean,   // bool
  kFloat,     // double
  kDate,      // int64_t day number
  kTime,      // int64_t milliseconds since midnight
  kDateTime,  // double: day number * 86,400,000 + milliseconds
  kText,      // std::string, UTF-8
  kBytes,     // std::string, raw bytes
  kNested,    // nested record, array, nested table: values are refused
  kOpaque,    // std::string, the bytes as read: no text form is known
};

// How text of a kind is stored in the binary form.
enum class TextCoding : uint8_t { kNone, kWindows1252, kUtf16Le };

// The binary type word: the base code in the low 6 bits, and two flags.
inline constexpr uint16_t kTypeBaseMask = 0x003F;
inline constexpr uint16_t kTypeVarying = 0x0040;  // length prefix `size` bytes wide
inline constexpr uint16_t kTypeArray = 0x0080;    // u32 count, then elements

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
  kCodeKind27 = 27,
};

// Flags above the low byte, seen on the descriptors of nested fields: a
// nested record's type word is 0x010C, an array's 0x030D.
inline constexpr uint16_t kTypeNestedRecordFlag = 0x0100;
inline constexpr uint16_t kTypeArrayFieldFlags = 0x0300;
// Bit 0x8000 of a field property's type word marks a round-trip property
// (the XML form writes it as a PARAM child of the FIELD).
inline constexpr uint16_t kTypeRoundTrip = 0x8000;

// The two columns that frame a value in the binary form: the size and the
// type word.
struct BinaryFraming {
  uint16_t size = 0;
  uint16_t type_word = 0;
  friend bool operator==(const BinaryFraming&, const BinaryFraming&) = default;
};

// A fixed-point field's size column (seen: 12) and the bytes of each of its
// values (seen: 18): the precision and places bytes, ten bytes of packed
// decimal digits, the precision and places bytes again and four 00 bytes.
inline constexpr uint16_t kPackedFixedSize = 12;
inline constexpr size_t kPackedFixedValueBytes = 18;
inline constexpr size_t kPackedFixedDigits = 20;  // two a byte in ten bytes

// 10^18 is the largest power of ten an int64 holds: the largest scale of a
// fixed-point field.
inline constexpr int kMaxFixedDecimals = 18;

struct FieldKindInfo {
  FieldKind kind;
  std::string_view name;         // as reports print it
  std::string_view xml_keyword;  // fieldtype; empty: the XML form cannot declare the kind
  std::string_view subtype;      // the SUBTYPE that selects the kind in both forms, or empty
  ValueClass value_class;
  TextCoding coding;      // text kinds: how the binary form stores the text
  bool is_blob;           // the 4-byte-prefix large objects (blob, memo, graphic, wide memo)
  int64_t min, max;       // the stored integer's range (integers, fixed-point, dates, times)
  BinaryFraming framing;  // written for a new field of the kind (size ignored when any_size)
  bool any_size;          // fixed bytes (size = WIDTH) and nested fields
  bool seen;              // false: the framing is ours
};

inline constexpr int64_t kInt8Min = -128, kInt8Max = 127, kUInt8Max = 255;
inline constexpr int64_t kInt16Min = -32768, kInt16Max = 32767;
inline constexpr int64_t kInt32Min = -2147483647 - 1, kInt32Max = 2147483647;
inline constexpr int64_t kInt64Min = -9223372036854775807 - 1, kInt64Max = 9223372036854775807;
inline constexpr int64_t kUInt16Max = 65535, kUInt32Max = 4294967295;

// One row per kind, in the order of FieldKind.
// clang-format off
inline constexpr FieldKindInfo kFieldKinds[] = {
    // kind, name, keyword, subtype, class, coding, blob, min, max, framing, any size, seen
    {FieldKind::kUnset, "unset", "", "", ValueClass::kNone, TextCoding::kNone, false, 0, 0,
     {0, 0}, false, false},
    {FieldKind::kInt16, "i2", "i2", "", ValueClass::kInteger, TextCoding::kNone, false, kInt16Min,
     kInt16Max, {2, kCodeSigned}, false, false},
    {FieldKind::kInt32, "i4", "i4", "", ValueClass::kInteger, TextCoding::kNone, false, kInt32Min,
     kInt32Max, {4, kCodeSigned}, false, true},
    {FieldKind::kInt64, "i8", "i8", "", ValueClass::kInteger, TextCoding::kNone, false, kInt64Min,
     kInt64Max, {8, kCodeSigned}, false, false},
    {FieldKind::kUInt16, "ui2", "ui2", "", ValueClass::kInteger, TextCoding::kNone, false, 0,
     kUInt16Max, {2, kCodeUnsigned}, false, false},
    {FieldKind::kUInt32, "ui4", "ui4", "", ValueClass::kInteger, TextCoding::kNone, false, 0,
     kUInt32Max, {4, kCodeUnsigned}, false, false},
    {FieldKind::kBoolean, "boolean", "boolean", "", ValueClass::kBoolean, TextCoding::kNone, false,
     0, 0, {2, kCodeBoolean}, false, false},
    {FieldKind::kFloat, "r8", "r8", "", ValueClass::kFloat, TextCoding::kNone, false, 0, 0,
     {8, kCodeFloat}, false, true},
    {FieldKind::kMoney, "money", "r8", "Money", ValueClass::kFloat, TextCoding::kNone, false, 0, 0,
     {8, kCodeFloat}, false, true},
    {FieldKind::kFixed, "fixed", "fixed", "", ValueClass::kFixed, TextCoding::kNone, false,
     kInt64Min, kInt64Max, {kPackedFixedSize, kCodeFixed}, false, true},
    {FieldKind::kDate, "date", "date", "", ValueClass::kDate, TextCoding::kNone, false, kInt32Min,
     kInt32Max, {4, kCodeDate}, false, true},
    {FieldKind::kTime, "time", "time", "", ValueClass::kTime, TextCoding::kNone, false, kInt32Min,
     kInt32Max, {4, kCodeTime}, false, false},
    {FieldKind::kDateTime, "dateTime", "dateTime", "", ValueClass::kDateTime, TextCoding::kNone,
     false, 0, 0, {8, kCodeDateTime}, false, true},
    {FieldKind::kString, "string", "string", "", ValueClass::kText, TextCoding::kWindows1252,
     false, 0, 0, {1, kCodeString | kTypeVarying}, false, true},
    {FieldKind::kWideString, "string.uni", "string.uni", "", ValueClass::kText,
     TextCoding::kUtf16Le, false, 0, 0, {1, kCodeWideString | kTypeVarying}, false, true},
    {FieldKind::kBytes, "bytes", "bin.hex", "", ValueClass::kBytes, TextCoding::kNone, false, 0, 0,
     {0, kCodeBytes}, true, false},
    {FieldKind::kBlob, "blob", "bin.hex", "Binary", ValueClass::kBytes, TextCoding::kNone, true, 0,
     0, {4, kCodeBytes | kTypeVarying}, false, false},
    {FieldKind::kMemo, "memo", "bin.hex", "Text", ValueClass::kText, TextCoding::kWindows1252,
     true, 0, 0, {4, kCodeBytes | kTypeVarying}, false, false},
    {FieldKind::kGraphic, "graphic", "bin.hex", "Graphics", ValueClass::kBytes, TextCoding::kNone,
     true, 0, 0, {4, kCodeBytes | kTypeVarying}, false, false},
    {FieldKind::kWideMemo, "widememo", "bin.hex", "WideText", ValueClass::kText,
     TextCoding::kUtf16Le, true, 0, 0, {4, kCodeBytes | kTypeVarying}, false, false},
    {FieldKind::kNestedRecord, "record", "", "", ValueClass::kNested, TextCoding::kNone, false, 0,
     0, {0, kCodeNestedRecord | kTypeNestedRecordFlag}, true, true},
    {FieldKind::kArray, "array", "", "", ValueClass::kNested, TextCoding::kNone, false, 0, 0,
     {0, kCodeArray | kTypeArrayFieldFlags}, true, true},
    {FieldKind::kNestedTable, "nested", "nested", "", ValueClass::kNested, TextCoding::kNone, false,
     0, 0, {0, kCodeNestedTable}, true, false},
    {FieldKind::kInt8, "i1", "i1", "", ValueClass::kInteger, TextCoding::kNone, false, kInt8Min,
     kInt8Max, {1, kCodeSigned}, false, true},
    {FieldKind::kUInt8, "ui1", "ui1", "", ValueClass::kInteger, TextCoding::kNone, false, 0,
     kUInt8Max, {1, kCodeUnsigned}, false, true},
    {FieldKind::kKind27, "kind27", "", "", ValueClass::kOpaque, TextCoding::kNone, false, 0, 0,
     {0, kCodeKind27}, true, true},
};
// clang-format on

// Further framings the reader takes, without a SUBTYPE: strings of WIDTH
// over 255 (2-byte prefix), varying bytes, and a blob whose SUBTYPE is
// missing or unknown.
struct AlsoReadFraming {
  FieldKind kind;
  BinaryFraming framing;
  bool seen;
};
// Fixed-point values as 8-byte integers scaled by 10^DECIMALS are what
// earlier versions of this program wrote (no real file holds them): read so
// that such a file can still be cleaned into the engine's layout.
inline constexpr AlsoReadFraming kAlsoReadFramings[] = {
    {FieldKind::kString, {2, kCodeString | kTypeVarying}, false},
    {FieldKind::kWideString, {2, kCodeWideString | kTypeVarying}, true},
    {FieldKind::kFixed, {8, kCodeFixed}, false},
    {FieldKind::kBytes, {2, kCodeBytes | kTypeVarying}, false},
    {FieldKind::kBlob, {4, kCodeBytes | kTypeVarying}, false},
};

// The row of `kind`.
const FieldKindInfo& KindInfo(FieldKind kind);

inline ValueClass ClassOf(FieldKind kind) { return KindInfo(kind).value_class; }

// The kinds whose definitions load but whose values are refused (nested
// record, array, nested table).
inline bool IsNestedKind(FieldKind kind) { return ClassOf(kind) == ValueClass::kNested; }

// The kind a report prints ("i4", "money", "memo", ...).
inline std::string_view KindName(FieldKind kind) { return KindInfo(kind).name; }

// The framing written for a field of `kind` that has none yet; `width` is its
// WIDTH. Strings and wide strings take size 2 when WIDTH > 255 (a wide string
// without WIDTH too), else 1; bytes are fixed of size
// WIDTH when WIDTH is 1..65535, else varying. Nothing for kUnset, which the
// binary form cannot hold.
std::optional<BinaryFraming> DefaultFraming(FieldKind kind, std::optional<int64_t> width);

// Reading: the kind of a field framed as `framing` with SUBTYPE `subtype`.
// A row whose framing matches and whose SUBTYPE equals the field's wins,
// else the matching row without a SUBTYPE. Nothing when the binary form has
// no such field (the array flag 0x80, seen on properties only, included).
std::optional<FieldKind> KindFromFraming(BinaryFraming framing,
                                         std::optional<std::string_view> subtype);

// Reading XML: the kind a FIELD's fieldtype and SUBTYPE declare. Any SUBTYPE
// on bin.hex other than those of the table still names a blob. Nothing for an
// unknown fieldtype.
std::optional<FieldKind> KindFromXml(std::string_view fieldtype,
                                     std::optional<std::string_view> subtype);

}  // namespace tambrel::packet
