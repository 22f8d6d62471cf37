#pragma once

#include <string>
#include <string_view>

namespace tambrel::packet {

// Text conversions of the packet codecs. Text in memory is UTF-8.

// The UTF-8 byte-order mark, allowed before an XML packet.
inline constexpr std::string_view kUtf8ByteOrderMark("\xEF\xBB\xBF", 3);

// Every byte maps to one character; the five bytes that Windows-1252 leaves
// unassigned map to U+0081, U+008D, U+008F, U+0090 and U+009D, so that every
// byte survives a round trip.
std::string Windows1252ToUtf8(std::string_view bytes);
// The same, appended to `*out`.
void AppendWindows1252AsUtf8(std::string_view bytes, std::string* out);

// Characters that Windows-1252 cannot hold become '?'. Bytes that are not
// valid UTF-8 also become '?'.
std::string Utf8ToWindows1252(std::string_view text);
void AppendUtf8AsWindows1252(std::string_view text, std::string* out);

// True when every character of `text` has a Windows-1252 byte (the check
// for names that must not change on the way to the binary form).
bool FitsWindows1252(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Byte offset of the first ill-formed sequence, or text.size() when valid.
size_t FirstInvalidUtf8(std::string_view text);

// UTF-16LE bytes to UTF-8. An odd trailing byte or an unpaired surrogate
// becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
void AppendUtf16LeAsUtf8(std::string_view bytes, std::string* out);

// UTF-8 to UTF-16LE bytes; ill-formed input becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);
void AppendUtf8AsUtf16Le(std::string_view text, std::string* out);

// Number of characters (code points) in UTF-8 text; an ill-formed byte counts
// as one character.
size_t Utf8Length(std::string_view text);

// The first `count` characters of UTF-8 text (all of it when shorter).
std::string_view Utf8Prefix(std::string_view text, size_t count);

}  // namespace tambrel::packet
