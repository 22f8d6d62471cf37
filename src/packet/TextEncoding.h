#pragma once

#include <string>
#include <string_view>

namespace tambrel::packet {

// Text conversions of the packet codecs. Text in memory is UTF-8, with one
// widening: a UTF-16 unit that is an unpaired surrogate (which wide text may
// hold and UTF-8 cannot) is kept as its generalized three-byte form
// ED A0..BF 80..BF ("WTF-8"), so that wide text comes back unit for unit.
// The functions below that read memory text take such a form as one
// character; IsValidUtf8 and FirstInvalidUtf8 stay strict and refuse it.

// The UTF-8 byte-order mark, allowed before an XML packet.
inline constexpr std::string_view kUtf8ByteOrderMark("\xEF\xBB\xBF", 3);

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);

// Every byte maps to one character; the five bytes that Windows-1252 leaves
// unassigned map to U+0081, U+008D, U+008F, U+0090 and U+009D, so that every
// byte survives a round trip.
std::string Windows1252ToUtf8(std::string_view bytes);
// The same, appended to `*out`.
void AppendWindows1252AsUtf8(std::string_view bytes, std::string* out);

// Characters that Windows-1252 cannot hold become '?', an unpaired surrogate
// one '?'. Bytes that are not valid UTF-8 also become '?', each.
std::string Utf8ToWindows1252(std::string_view text);
void AppendUtf8AsWindows1252(std::string_view text, std::string* out);

// True when every character of `text` has a Windows-1252 byte (the check
// for names that must not change on the way to the binary form).
bool FitsWindows1252(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Byte offset of the first ill-formed sequence, or text.size() when valid.
size_t FirstInvalidUtf8(std::string_view text);

// UTF-16LE bytes to UTF-8. An unpaired surrogate is kept in its three-byte
// form; a valid pair always gives the four-byte form of its character, so
// a high surrogate form is never followed by a low one. An odd trailing
// byte (which the binary reader refuses before calling this) becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
void AppendUtf16LeAsUtf8(std::string_view bytes, std::string* out);

// UTF-8 to UTF-16LE bytes. The three-byte form of a surrogate gives that unit
// back (a high form followed by a low form gives the two units, which read
// as the pair's character); any other ill-formed byte becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);
void AppendUtf8AsUtf16Le(std::string_view text, std::string* out);

// Number of characters (code points) in UTF-8 text; the three-byte form of a
// surrogate counts as one character, any other ill-formed byte as one.
size_t Utf8Length(std::string_view text);

// The first `count` characters of UTF-8 text (all of it when shorter),
// counted as Utf8Length counts them: never cuts a surrogate's form apart.
std::string_view Utf8Prefix(std::string_view text, size_t count);

// The longest start of UTF-8 text that takes at most `units` UTF-16 units
// (a character past U+FFFF takes two, and is never cut in half): what a
// wide string of that many units keeps.
std::string_view Utf8PrefixOfUtf16Units(std::string_view text, size_t units);

// Byte offset of the first three-byte surrogate form at or after `from`, or
// text.size() when there is none. Other ill-formed bytes are passed over.
size_t FindSurrogate(std::string_view text, size_t from = 0);

// The unit (0xD800..0xDFFF) of the surrogate form FindSurrogate found at
// `pos`.
char16_t SurrogateAt(std::string_view text, size_t pos);

// `text` with each surrogate form replaced by U+FFFD, as a converter that
// cannot keep unpaired surrogates writes them.
std::string ReplaceSurrogates(std::string_view text);

}  // namespace tambrel::packet
