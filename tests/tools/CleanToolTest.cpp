// The built tambrel-clean as a script runs it: arguments, the lines it
// prints on which stream, and its exit status. What needs POSIX files or
// devices is in CleanToolPosixTest.cpp.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/ClientDataSet.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "tools/CleanToolFixture.h"

namespace tambrel::cleaning {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;

// Exit status 2 is kept for a wrong command line; a file that cannot be cleaned gives 1, as the
// tests below show, so a script can tell the two apart.
TEST_F(CleanToolTest, UsageErrorsExitWithTwo) {
  // Several cases sit just outside what is accepted: format 22 where 21 still works, and a full
  // caption with its file filter where the bare name "Language" is enough. A wait must be a plain
  // number, so "2s" is refused, as are -1 and 3601.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--format"},
      {"--format", "5"},
      {"--format", "22", "x"},
      {"--format", "-1", "x"},
      {"--format", "Nada", "x"},
      {"--format", "Skybox (*.kxd)", "x"},
      {"--bogus"},
      {"x.kxd"},
      {"--wait", "--format", "5", "x"},
      {"--wait", "-1", "--format", "5", "x"},
      {"--wait", "3601", "--format", "5", "x"},
      {"--wait", "2s", "--recover", "x"},
  };
  for (const auto& args : cases) {
    const ProgramRun run = Run(args);
    // The arguments are printed on failure because every case shares these three checks.
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: tambrel-clean"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  const ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // With a start position of 0, rfind can match only at the beginning, so this pins the first
  // lines of the help and leaves the text after them free to change.
  EXPECT_EQ(help.out.rfind("usage: tambrel-clean [--dry-run] [--report] [--json] [--quiet] "
                           "[--wait S]\n                     --format F|auto FILE...\n",
                           0),
            0u);
}

TEST_F(CleanToolTest, VersionIsTheProjectsOwn) {
  const ProgramRun version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("tambrel-clean ") + TAMBREL_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  // Only alone: beside other arguments it is no option of a clean.
  const ProgramRun mixed = Run({"--version", "--format", "5", "x.kxd"});
  EXPECT_EQ(mixed.exit_code, 2);
  EXPECT_EQ(mixed.out, "");
}

TEST_F(CleanToolTest, ListFormatsPrintsEveryRow) {
  const ProgramRun run = Run({"--list-formats"});
  ASSERT_EQ(run.exit_code, 0);
  std::string expected;
  for (int i = 0; i < kFormatCount; ++i) {
    // The result is dereferenced unchecked, so every index below kFormatCount must have a row.
    const FormatRow row = *FindFormat(i);
    expected += std::to_string(i) + "\t" + std::string(row.caption) + "\t" +
                std::string(row.template_file) + "\n";
  }
  EXPECT_EQ(run.out, expected);
  // The expected text comes from the catalogue itself and would follow a wrong row there; this
  // literal row holds one entry fixed.
  EXPECT_NE(run.out.find("20\tLanguage (*.xml)\tlang.xml\n"), std::string::npos);
}

TEST_F(CleanToolTest, CleansEachFileAndReportsItOnItsStream) {
  const std::string good = UserFile(5, "ceu.kxd");
  const std::string missing = project_.Join("falta.kxd");
  const ProgramRun run = Run({"--format", "sKyBoX", good, missing});
  // One failed file is enough for status 1, even though the other was cleaned.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, good + ": Limpeza concluida!\n");
  EXPECT_EQ(run.err, missing + ": Arquivo \"" + missing + "\" não encontrado!\n");
  EXPECT_TRUE(fs_.FileExists(good + ".bkp"));
}

TEST_F(CleanToolTest, FormatsByIndexOrNameAllCleanedExitsWithZero) {
  const struct {
    std::string format;
    int index;
  } cases[] = {{"1", 1}, {"materiais", 1}, {"Language", 20}, {"21", 21}, {"MAINCHARSMD", 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The format as typed is part of the name, so "1" and "materiais", both index 1, get separate
    // files and the second clean does not meet the first one's backup.
    const std::string file =
        UserFile(c.index, "f-" + c.format + "-" + std::string(FindFormat(c.index)->template_file));
    const ProgramRun run = Run({"--format", c.format, file});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, file + ": Limpeza concluida!\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CleanToolTest, AFailedCleanPrintsTheWindowsMessage) {
  // A map file with one record, cleaned as a language table: the map has
  // more fields than the table, so the first record cannot be copied.
  const std::string file = UserFile(0, "fase.kxm");
  {
    const dataset::TextForms forms{dataset::FormatSettings()};
    dataset::TClientDataSet ds(fs_, forms, "Make");
    ds.SetFileName(file);
    ds.Open();
    ds.Insert();
    ds.Fields(0).SetAsString("Fase 1");
    ds.Post();
    ds.Close();
  }
  // Read only after the data set is closed, so these are the bytes the tool is given.
  const std::string original = ReadBytes(file);
  const ProgramRun run = Run({"--format", "Language", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // The window's message, then the step that failed, where, and why.
  EXPECT_EQ(run.err, file + ": Atenção! Não foi possivel limpar o arquivo, verifique se o "
                            "formato está correto! (copying the records, at record 1, field 6 "
                            "'CorAmbiente' -> none: List index out of bounds (6))\n");
  EXPECT_EQ(ReadBytes(file), original);
  // A backup left behind would make the next clean of this file refuse.
  EXPECT_FALSE(fs_.FileExists(file + ".bkp"));
}

}  // namespace
}  // namespace tambrel::cleaning
