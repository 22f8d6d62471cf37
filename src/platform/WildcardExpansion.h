#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/CommandLineWords.h"

namespace tambrel {

// The names (UTF-8) of every entry of a folder, files and folders alike,
// hidden or not, in any order. `folder` is the folder part of a pattern as
// the user typed it: empty for the current folder, else ending in `\`, `/`
// or a drive's colon. Empty when the folder cannot be read.
using FolderNames = std::function<std::vector<std::string>(const std::string& folder)>;

// The program's arguments (after its name) with wildcards expanded as
// Windows programs expand them, since no Windows shell does. An argument is
// expanded when it was not quoted, is no option (does not start with "--")
// and has a `*` or `?` in its last path component and none before it; the
// folder part (up to the last `\`, `/` or `:`) stays as typed and is joined
// to each name of `names(folder)` that matches the last component
// (MatchesWildcard), sorted (ComesBeforeInNameOrder). "." and ".." never
// match; hidden entries and folders do, so a folder that matches reaches
// the program, which says what it says of a folder. An argument that
// matches nothing, or whose folder cannot be read, stays as it is, so the
// program reports the name as typed as not found.
std::vector<std::string> ExpandWildcardArguments(const std::vector<CommandLineWord>& arguments,
                                                 const FolderNames& names);

}  // namespace tambrel
