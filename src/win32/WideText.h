#pragma once

#include <string>
#include <string_view>

namespace tambrel::win32 {

// The program's text is UTF-8; the system's wide calls take UTF-16. Bytes
// that are not valid UTF-8 (or UTF-16 halves without their pair) become the
// replacement character: these conversions are for showing and reading
// texts, never for checking them. Both leave an empty result for an empty
// text.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace tambrel::win32
