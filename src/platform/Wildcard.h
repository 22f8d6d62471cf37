#pragma once

#include <string_view>

namespace tambrel {

// Names against the `*` and `?` of a file pattern, letter case aside, as
// Windows users expect of a program that expands them. Text is UTF-8 and
// compared by code points; a byte that is no valid UTF-8 stands for itself.
// Letter case is folded for the Latin, Greek and Cyrillic letters of
// Unicode's first pages (ASCII, Latin-1, Latin Extended-A); other letters
// compare as they are.

// True when `text` holds a `*` or a `?`.
bool HasWildcard(std::string_view text);

// True when the whole of `name` matches `pattern`: `*` stands for any run
// of characters, none included, `?` for exactly one, and any other
// character for itself in either case. As on Windows, a pattern ending in
// ".*" also matches the name without that ending, so "*.*" matches every
// name and "a.*" matches "a".
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The order Windows programs list expanded names in: compared with letters
// folded to lower case (so "_" comes before the letters), and byte by byte
// between names that differ only in case, so that the order is total.
bool ComesBeforeInNameOrder(std::string_view a, std::string_view b);

}  // namespace tambrel
