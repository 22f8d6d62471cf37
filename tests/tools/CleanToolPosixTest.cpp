// tambrel-clean over what only POSIX systems have: FIFOs, permission bits
// and owners, names with control characters, the system's length limit on
// names, and a full device as standard output.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/Subprocess.h"
#include "support/TempFolder.h"
#include "tools/CleanToolFixture.h"

namespace tambrel::cleaning {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;

TEST_F(CleanToolTest, AFifoUnderTheFileNameIsRefusedAndKeepsItsName) {
  // Reading it would wait for a writer for ever. The clean reads the file
  // before it moves it, so it is refused where it stands.
  const std::string file = project_.Join("Tree.kxd");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const ProgramRun run = Run({"--format", "2", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, file + ": Atenção! Não foi possivel limpar o arquivo, verifique se o "
                            "formato está correto! (reading \"" +
                          file + "\": Not a regular file)\n");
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

TEST_F(CleanToolTest, ANameWithNoRoomBesideItNamesTheStepAndTheSystemsReason) {
  // The name fits, but the journal's (16 bytes longer) does not, or not even
  // the backup's (4 bytes longer): the clean fails before anything is
  // written, naming the first name that does not fit.
  struct Case {
    size_t length;
    std::string step;
  };
  for (const Case& c : {Case{240, "checking the name \"FILE.tambrel-journal\""},
                        Case{252, "checking the name \"FILE.bkp\""}}) {
    const std::string file = UserFile(5, std::string(c.length, 'c'));
    const std::string original = ReadBytes(file);
    const ProgramRun run = Run({"--format", "Skybox", file});
    std::string step = c.step;
    step.replace(step.find("FILE"), 4, file);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, file + ": Atenção! Não foi possivel limpar o arquivo, verifique se o "
                              "formato está correto! (" + step + ": File name too long)\n");
    EXPECT_EQ(ReadBytes(file), original);
    std::error_code too_long;
    EXPECT_FALSE(std::filesystem::exists(file + ".bkp", too_long));
  }
  // 239 bytes leave room for both.
  const std::string fits = UserFile(5, std::string(239, 'c'));
  EXPECT_EQ(Run({"--format", "Skybox", fits}).exit_code, 0);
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
