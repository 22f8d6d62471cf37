/*
 * Checks how command-line words holding wildcards become file names, using folders held in memory
 * instead of the disk. Each table row gives the words, with a flag for quoted ones, and expects
 * both the resulting arguments and the folders listed to get them. The lister answers from the
 * tree and logs each request, so a row with an empty log also shows that its words passed through
 * without a listing.
 */
#include "platform/WildcardExpansion.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tambrel {
namespace {

// Folders as the listing would find them, keyed by the folder part as
// typed (either separator); records which folders were asked for.
class FolderTree {
 public:
  FolderTree() {
    // The names are out of order, so sorted results cannot come from listing order alone. For
    // *.kxd, b.KXD must match despite its case and x.kxd.bkp must not.
    const std::vector<std::string> data = {".",      "..",      "b.KXD", "a.kxd",    "notes.txt",
                                           "ab.kxd", ".hidden", "sub",   "x.kxd.bkp"};
    // Lookup is exact, so the separator or colon belongs to the key: asking for "Data" would find
    // nothing.
    folders_ = {{"", {".", "..", "top.kxd", "Data"}},
                {"Data\\", data},
                {"Data/", data},
                {"C:", {"drive.kxd"}},
                {"Empty\\", {".", ".."}}};
  }

  FolderNames Lister() {
    return [this](const std::string& folder) {
      asked_.push_back(folder);
      const auto found = folders_.find(folder);
      return found == folders_.end() ? std::vector<std::string>() : found->second;
    };
  }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::map<std::string, std::vector<std::string>> folders_;
  std::vector<std::string> asked_;
};

TEST(WildcardExpansionTest, ExpandsUnquotedFileArgumentsAsWindowsProgramsDo) {
  const struct {
    const char* what;
    std::vector<CommandLineWord> args;
    std::vector<std::string> expanded;
    // In order of request: Data\?.kxd and then *.kxd give "Data\\" and "", and a quoted word adds
    // nothing.
    std::vector<std::string> asked;
  } cases[] = {
      {"matches sorted, folder kept as typed",
       {{"Data\\*.kxd", false}},
       {"Data\\a.kxd", "Data\\ab.kxd", "Data\\b.KXD"},
       {"Data\\"}},
      {"the other separator", {{"Data/?.kxd", false}}, {"Data/a.kxd", "Data/b.KXD"}, {"Data/"}},
      {"the current folder", {{"*.kxd", false}}, {"top.kxd"}, {""}},
      {"a drive's current folder", {{"C:*", false}}, {"C:drive.kxd"}, {"C:"}},
      {"hidden entries and folders match, . and .. never",
       {{"Data\\*", false}},
       {"Data\\.hidden", "Data\\a.kxd", "Data\\ab.kxd", "Data\\b.KXD", "Data\\notes.txt",
        "Data\\sub", "Data\\x.kxd.bkp"},
       {"Data\\"}},
      {"nothing matches", {{"Data\\*.nada", false}}, {"Data\\*.nada"}, {"Data\\"}},
      {"only . and ..", {{"Empty\\*", false}}, {"Empty\\*"}, {"Empty\\"}},
      {"a folder that cannot be read",
       {{"Missing\\*.kxd", false}},
       {"Missing\\*.kxd"},
       {"Missing\\"}},
      {"quoted", {{"Data\\*.kxd", true}}, {"Data\\*.kxd"}, {}},
      {"options", {{"--format=*", false}, {"--*", false}}, {"--format=*", "--*"}, {}},
      {"a wildcard before the last component",
       {{"Da?a\\a.kxd", false}, {"*\\a.kxd", false}},
       {"Da?a\\a.kxd", "*\\a.kxd"},
       {}},
      {"no wildcard", {{"Data\\a.kxd", false}, {"Data\\", false}}, {"Data\\a.kxd", "Data\\"}, {}},
      {"each expansion in its argument's place",
       {{"--dry-run", false},
        {"--format", false},
        {"Skybox", false},
        {"Data\\?.kxd", false},
        {"x.kxd", false},
        {"*.kxd", false},
        {"Data\\*.kxd", true}},
       {"--dry-run", "--format", "Skybox", "Data\\a.kxd", "Data\\b.KXD", "x.kxd", "top.kxd",
        "Data\\*.kxd"},
       {"Data\\", ""}},
      {"no arguments", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log only grows and is compared whole, so each row needs a new tree.
    FolderTree tree;
    EXPECT_EQ(ExpandWildcardArguments(c.args, tree.Lister()), c.expanded);
    EXPECT_EQ(tree.asked(), c.asked);
  }
}

}  // namespace
}  // namespace tambrel
