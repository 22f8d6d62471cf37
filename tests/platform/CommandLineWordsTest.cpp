/*
 * Holds SplitWindowsCommandLine to the shared table, comparing each word's text and quoting, with
 * the empty line tested apart.
 */
#include "platform/CommandLineWords.h"

#include <gtest/gtest.h>

#include "platform/CommandLineSplitCases.h"

namespace tambrel {

// For failure messages: the word and its quoting.
void PrintTo(const CommandLineWord& word, std::ostream* out) {
  *out << ::testing::PrintToString(word.text) << (word.quoted ? " (quoted)" : "");
}

namespace {

TEST(CommandLineWordsTest, SplitsAsWindowsDoes) {
  for (const testing::CommandLineSplitCase& c : testing::CommandLineSplitCases()) {
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words) << ::testing::PrintToString(c.line);
  }
}

// A leading blank, as in " a b", yields an empty program name first; a line without characters
// yields not even that.
TEST(CommandLineWordsTest, AnEmptyLineHasNoWords) {
  EXPECT_TRUE(SplitWindowsCommandLine("").empty());
}

}  // namespace
}  // namespace tambrel
