#pragma once

#include <string>
#include <string_view>

namespace tambrel::packet::xml {

// Base64 as the XML form writes the values of binary blobs and graphics:
// the standard alphabet (A-Z a-z 0-9 + /), '=' padding to a whole number of
// four-character groups, no line breaks.

// Appends the base64 text of `bytes` to `*out`, on one line, padded.
void AppendBase64(std::string_view bytes, std::string* out);

// Decodes base64 `text` into `*bytes` (replacing its content). XML white
// space (space, TAB, LF, CR) is skipped wherever it stands, so text that a
// writer broke into lines reads as the same bytes, and the two row readers,
// which see raw TAB, LF and CR as spaces, read the same value. Everything
// else must be exact: only the alphabet; a whole number of four-character
// groups; '=' only as the padding of the last group (one or two of them);
// and the bits the padding leaves over in the last character are zero, so
// that each byte string has one text and writing it back gives that text.
// Returns the first defect, such as "character 5 ('!') is not base64" or
// "7 characters, not a whole number of groups of 4" (characters counted
// without the white space), else empty; on failure `*bytes` holds anything.
std::string DecodeBase64(std::string_view text, std::string* bytes);

}  // namespace tambrel::packet::xml
