// The built tambrel-clean given file patterns: on Windows it expands them
// itself, as Windows programs do, since no Windows shell does; on Linux the
// shell has done so already and a pattern that reaches the program is a
// name like any other.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "tools/CleanToolFixture.h"

namespace tambrel::cleaning {
namespace {

#ifdef _WIN32
constexpr bool kProgramExpands = true;
#else
constexpr bool kProgramExpands = false;
#endif

constexpr int kSkybox = 5;

// The first line of each file's dry run: the lines that do not start with a
// blank.
std::vector<std::string> FileLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ' ') lines.push_back(line);
  }
  return lines;
}

class CleanWildcardsTest : public CleanToolTest {
 protected:
  void SetUp() override {
    for (const char* name : {"_z.kxd", "a.kxd", "B.kxd", "c.KXD", "A\xC3\xA7\xC3\xA3o.kxd"}) {
      UserFile(kSkybox, name);
    }
    testing::WriteBytes(project_.Join("notes.txt"), "not a packet");
    for (const char* folder : {"two words", "sub"}) {
      std::filesystem::create_directory(testing::PathOf(project_.Join(folder)));
      UserFile(kSkybox, std::string(folder) + "/d.kxd");
    }
  }
};

TEST_F(CleanWildcardsTest, DryRunOfPatterns) {
  const struct {
    const char* pattern;  // inside the project folder
    // The files the Windows program finds, in its order; none: the pattern
    // reaches the clean as typed, which finds no such file.
    std::vector<std::string> matches;
  } cases[] = {
      // Sorted with letter case aside, "_" before the letters.
      {"*.kxd", {"_z.kxd", "a.kxd", "A\xC3\xA7\xC3\xA3o.kxd", "B.kxd", "c.KXD"}},
      {"?.KXD", {"a.kxd", "B.kxd", "c.KXD"}},
      {"*.nada", {}},
      // A wildcard before the last component is not expanded.
      {"su?/d.kxd", {}},
      // The blank makes the test's command line quote the argument, and a
      // quoted argument is taken as typed.
      {"two words/*.kxd", {}},
  };
  const std::vector<std::string> entries = project_.Entries();
  for (const auto& c : cases) {
    const std::string pattern = project_.Join(c.pattern);
    SCOPED_TRACE(pattern);
    const testing::ProgramRun run = Run({"--dry-run", "--format", "Skybox", pattern});
    const bool expanded = kProgramExpands && !c.matches.empty();
    std::vector<std::string> handed;
    for (const std::string& name : c.matches) handed.push_back(project_.Join(name));
    if (!expanded) handed = {pattern};
    std::vector<std::string> expected;
    for (const std::string& name : handed) {
      expected.push_back(name + ": dry run with format 5 (Skybox); nothing is written");
    }
    EXPECT_EQ(FileLines(run.out), expected);
    EXPECT_EQ(run.err, "");
    if (expanded) {
      EXPECT_EQ(run.exit_code, 0);
    } else {
      EXPECT_NE(run.out.find("  outcome: the clean would refuse: Arquivo \"" + pattern +
                             "\" n\xC3\xA3o encontrado!\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.exit_code, 1);
    }
  }
  // Dry runs: no backup or other file was made.
  EXPECT_EQ(project_.Entries(), entries);
}

}  // namespace
}  // namespace tambrel::cleaning
