#include "platform/Wildcard.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tambrel {
namespace {

TEST(WildcardTest, HasWildcardSeesStarAndQuestionMarkOnly) {
  EXPECT_TRUE(HasWildcard("*.kxd"));
  EXPECT_TRUE(HasWildcard("a?c"));
  EXPECT_FALSE(HasWildcard("Data\\ceu.kxd"));
  EXPECT_FALSE(HasWildcard("[a]{b}~#%"));
  EXPECT_FALSE(HasWildcard(""));
}

TEST(WildcardTest, MatchesWholeNamesIgnoringCase) {
  const struct {
    std::string pattern, name;
    bool matches;
  } cases[] = {
      {"*.kxd", "ceu.kxd", true},
      {"*.kxd", "CEU.KXD", true},
      {"*.KxD", "ceu.kxd", true},
      {"*.kxd", ".kxd", true},
      {"*.kxd", "ceu.kxd.bkp", false},
      {"*.kxd", "ceu.kxda", false},
      {"*.kxd", "ceukxd", false},
      {"ceu.kxd", "ceu.kxd", true},
      {"ceu.kxd", "ceu.kxdx", false},
      {"*", "anything at all", true},
      {"?.kxd", "a.kxd", true},
      {"?.kxd", "ab.kxd", false},
      {"?.kxd", ".kxd", false},
      {"a?", "a", false},
      // A question mark takes a whole character, however many bytes.
      {"c?u.kxd", "c\xC3\xA9u.kxd", true},
      {"c??u.kxd", "c\xC3\xA9u.kxd", false},
      {"??", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      // A star that first takes too little has to take more.
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "aXbYcb", false},
      {"*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
      {"**.kxd", "a.kxd", true},
      // A ".*" ending may also match nothing, as "*.*" does on Windows.
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"a.*", "a", true},
      {"a.*", "ab", false},
      {"*.k*", "README", false},
      // Capitals of Latin-1, Latin Extended-A, Greek and Cyrillic.
      {"A\xC3\x87\xC3\x83O*", "a\xC3\xA7\xC3\xA3o.kxd", true},          // AÇÃO*, ação
      {"\xC5\x81\xC3\x93" "D\xC5\xB9", "\xC5\x82\xC3\xB3" "d\xC5\xBA", true},  // ŁÓDŹ, łódź
      {"\xC5\xB8*", "\xC3\xBF.kxd", true},                              // Ÿ*, ÿ
      {"\xCE\x91\xCE\xA9*", "\xCE\xB1\xCF\x89.kxd", true},             // ΑΩ*, αω
      {"\xD0\x81\xD0\xAF*", "\xD1\x91\xD1\x8F.kxd", true},             // ЁЯ*, ёя
      // × and ÷ sit where a capital and its small letter would, but are no letters.
      {"\xC3\x97", "\xC3\xB7", false},
      // A byte that is no UTF-8 is a character of its own.
      {"?.kxd", "\xFF.kxd", true},
      {"*.kxd", "a\xC3.kxd", true},
      {"\xFF", "\xFE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
        << ::testing::PrintToString(c.pattern) << " against " << ::testing::PrintToString(c.name);
  }
}

TEST(WildcardTest, NameOrderFoldsToLowerCaseAndIsTotal) {
  const std::vector<std::string> sorted = {
      "_z.kxd",  // "_" is below the small letters, though above the capitals
      "A.kxd",   // equal but for case: capitals first, for a total order
      "a.kxd",
      "acao",
      "A\xC3\xA7\xC3\xA3o",  // Ação: ç is past every ASCII letter
      "b.kxd",
      "B10",
      "b2",
      "\xC3\x89" "clair",  // Éclair folds to é
      "\xC3\xA9t\xC3\xA9",  // été
  };
  std::vector<std::string> names = sorted;
  for (int round = 0; round < 3; ++round) {
    if (round == 1) std::reverse(names.begin(), names.end());
    if (round == 2) std::rotate(names.begin(), names.begin() + 4, names.end());
    std::sort(names.begin(), names.end(), ComesBeforeInNameOrder);
    EXPECT_EQ(names, sorted) << "round " << round;
  }
  for (const std::string& name : sorted) EXPECT_FALSE(ComesBeforeInNameOrder(name, name));
}

}  // namespace
}  // namespace tambrel
