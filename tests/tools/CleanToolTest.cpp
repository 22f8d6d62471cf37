// The built tambrel-clean as a script runs it: arguments, the lines it
// prints on which stream, and its exit status.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/ClientDataSet.h"
#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;
using testing::TempFolder;

class CleanToolTest : public ::testing::Test {
 protected:
  ProgramRun Run(const std::vector<std::string>& args) {
    return testing::RunProgram(TAMBREL_CLEAN_TOOL, args, output_.path());
  }
  // A user's file of a format: a copy of its shipped template.
  std::string UserFile(int format, const std::string& name) {
    std::string shipped;
    EXPECT_OK(TemplatePath(fs_, format, &shipped));
    const std::string file = project_.Join(name);
    EXPECT_OK(fs_.CopyFile(shipped, file));
    return file;
  }

  SystemFileSystem fs_;
  TempFolder project_;
  TempFolder output_;
};

TEST_F(CleanToolTest, UsageErrorsExitWithTwo) {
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
  };
  for (const auto& args : cases) {
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: tambrel-clean"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  const ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: tambrel-clean --format F FILE...", 0), 0u);
}

TEST_F(CleanToolTest, ListFormatsPrintsEveryRow) {
  const ProgramRun run = Run({"--list-formats"});
  ASSERT_EQ(run.exit_code, 0);
  std::string expected;
  for (int i = 0; i < kFormatCount; ++i) {
    const FormatRow row = *FindFormat(i);
    expected += std::to_string(i) + "\t" + std::string(row.caption) + "\t" +
                std::string(row.template_file) + "\n";
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(run.out.find("20\tLanguage (*.xml)\tlang.xml\n"), std::string::npos);
}

TEST_F(CleanToolTest, CleansEachFileAndReportsItOnItsStream) {
  const std::string good = UserFile(5, "ceu.kxd");
  const std::string missing = project_.Join("falta.kxd");
  const ProgramRun run = Run({"--format", "sKyBoX", good, missing});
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
  const std::string original = ReadBytes(file);
  const ProgramRun run = Run({"--format", "Language", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // The window's message, then the step that failed and why.
  EXPECT_EQ(run.err, file + ": Atenção! Não foi possivel limpar o arquivo, verifique se o "
                            "formato está correto! (copying the records: List index out of "
                            "bounds (6))\n");
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_FALSE(fs_.FileExists(file + ".bkp"));
}

TEST_F(CleanToolTest, AFifoUnderTheFileNameIsRefusedAndKeepsItsName) {
  // Reading it would wait for a writer for ever.
  const std::string file = project_.Join("Tree.kxd");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const ProgramRun run = Run({"--format", "2", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, file + ": Atenção! Não foi possivel limpar o arquivo, verifique se o "
                            "formato está correto! (copying the records: Cannot open file \"" +
                          file + ".bkp\". Not a regular file)\n");
  EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".bkp")));
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(CleanToolTest, TheCleanedFileKeepsThePermissionsAndOwnerOfTheUsersFile) {
  const std::string file = UserFile(5, "ceu.kxd");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
  }

  const ProgramRun run = Run({"--format", "Skybox", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(file + ".bkp"), 0600u);
  if (as_root) {
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
  }
}

TEST_F(CleanToolTest, ARefusedRenameNamesTheStepAndTheSystemsReason) {
  // The name fits, the backup's is one byte too long for the file system.
  const std::string file = UserFile(5, std::string(252, 'c'));
  const std::string original = ReadBytes(file);
  const ProgramRun run = Run({"--format", "Skybox", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, file + ": Atenção! Não foi possivel limpar o arquivo, verifique se o "
                            "formato está correto! (moving \"" + file + "\" aside as \"" + file +
                          ".bkp\": File name too long)\n");
  EXPECT_EQ(ReadBytes(file), original);
}

TEST_F(CleanToolTest, ControlCharactersInANameNeverSplitTheReportLine) {
  const std::string file = UserFile(5, "ceu\nnovo\x1b[2J.kxd");
  const std::string missing = project_.Join("falta\r.kxd");
  const std::string shown = project_.path() + "/ceu\\x0Anovo\\x1B[2J.kxd";
  const std::string shown_missing = project_.path() + "/falta\\x0D.kxd";
  const ProgramRun run = Run({"--format", "Skybox", file, missing});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, shown + ": Limpeza concluida!\n");
  EXPECT_EQ(run.err,
            shown_missing + ": Arquivo \"" + shown_missing + "\" não encontrado!\n");
}

TEST_F(CleanToolTest, AReportThatCannotBeWrittenIsAFailure) {
  const std::string file = UserFile(5, "ceu.kxd");
  const std::string err = output_.Join("err");
  const int code =
      testing::WaitForProgram(testing::StartProgram(TAMBREL_CLEAN_TOOL, {"--format", "5", file},
                                                    "/dev/full", err));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ReadBytes(err), "tambrel-clean: cannot write to standard output\n");
  // The clean itself was done; only its report was lost.
  EXPECT_TRUE(fs_.FileExists(file + ".bkp"));

  const int listed = testing::WaitForProgram(
      testing::StartProgram(TAMBREL_CLEAN_TOOL, {"--list-formats"}, "/dev/full", err));
  EXPECT_EQ(listed, 1);
}

}  // namespace
}  // namespace tambrel::cleaning
