#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::packet::xml {

// The text forms of record values in the XML form. Independent of the
// locale: numbers always use '.'.

// Parses a decimal integer in [min, max]: an optional '-' then digits and
// nothing else. Returns false (leaving `*out` alone) otherwise.
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t* out);

// Parses "true" or "false" in any case, as the XML form writes booleans in
// values, field flags and params. Returns false (leaving `*out` alone) otherwise.
bool ParseBoolean(std::string_view text, bool* out);

// Whether the values of `kind` are base64 in the XML form: the blobs that
// hold bytes (SUBTYPE "Binary", "Graphics", "Ole" and any other but the text
// ones). Memos ("Text", "WideText") are escaped text, and fixed or varying
// bytes (bin.hex without SUBTYPE) hex digits, two a byte.
bool IsBase64Kind(FieldKind kind);

// Parses the text of a value of a field of `kind` (`decimals`: the scale of a
// fixed-point field, 0..18). Returns false when the text is no value of that
// kind, and `*value` may then hold anything; for a base64 kind `*defect`
// (when given) then says what is wrong (DecodeBase64). Nested kinds and
// kind 27 have no values: false. A date-time may be a date alone
// (YYYYMMDD), which is midnight of that day.
bool ParseValue(FieldKind kind, int decimals, std::string_view text, Value* value,
                std::string* defect = nullptr);

// Formats the non-null `value` of a field of `kind` into `*text`. Returns the
// reason when it cannot be written (the wrong alternative for the kind, out
// of the kind's range, text that is not valid UTF-8 or holds a NUL, a NaN
// other than the parser's own, a date-time with a fraction of a millisecond,
// a nested kind or kind 27), else empty. What it writes, ParseValue reads
// back as the very same value: text byte for byte, a double bit for bit.
// Blobs of bytes are written as base64, fixed and varying bytes as
// upper-case hex digits, date-times always in the long form
// YYYYMMDDThh:mm:ssmmm.
std::string FormatValue(FieldKind kind, int decimals, const Value& value, std::string* text);

}  // namespace tambrel::packet::xml
