/*
 * Replaces each expandable argument with the names it matches, in the place where the argument
 * stood. The folder is listed through the caller's `names`, so nothing here touches the disk
 * itself. Sorting is done per argument, so the arguments keep their order and a name matched by
 * two patterns appears twice.
 */
#include "platform/WildcardExpansion.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/PathParts.h"
#include "platform/Wildcard.h"

namespace tambrel {
namespace {

// Where the last path component of `text` starts.
size_t LastComponentStart(std::string_view text) {
  // For "C:*.txt" this gives 2, so the folder part is "C:" and the pattern "*.txt".
  const size_t separator = text.find_last_of(kWindowsFolderEnds);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool IsExpandable(const CommandLineWord& word) {
  if (word.quoted || word.text.starts_with("--")) return false;
  const std::string_view text(word.text);
  const size_t start = LastComponentStart(text);
  // "a*\b?.txt" is refused here, since only one folder is ever listed per argument.
  return HasWildcard(text.substr(start)) && !HasWildcard(text.substr(0, start));
}

// The matches of an expandable `pattern`, sorted, each with the folder part.
std::vector<std::string> Matches(const std::string& pattern, const FolderNames& names) {
  const size_t start = LastComponentStart(pattern);
  const std::string folder = pattern.substr(0, start);
  const std::string_view last = std::string_view(pattern).substr(start);
  std::vector<std::string> matched;
  for (std::string& name : names(folder)) {
    if (name == "." || name == "..") continue;
    if (MatchesWildcard(last, name)) matched.push_back(std::move(name));
  }
  std::sort(matched.begin(), matched.end(), [](const std::string& a, const std::string& b) {
    return ComesBeforeInNameOrder(a, b);
  });
  // Added only now because matching and sorting work on bare names.
  for (std::string& name : matched) name.insert(0, folder);
  return matched;
}

}  // namespace

std::vector<std::string> ExpandWildcardArguments(const std::vector<CommandLineWord>& arguments,
                                                 const FolderNames& names) {
  std::vector<std::string> expanded;
  expanded.reserve(arguments.size());
  for (const CommandLineWord& word : arguments) {
    std::vector<std::string> matched;
    if (IsExpandable(word)) matched = Matches(word.text, names);
    // Empty both for a word that is not expandable and for a pattern without matches.
    if (matched.empty()) {
      expanded.push_back(word.text);
    } else {
      std::move(matched.begin(), matched.end(), std::back_inserter(expanded));
    }
  }
  return expanded;
}

}  // namespace tambrel
