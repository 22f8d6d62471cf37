// The tool after a clean was killed on the way: a dry run and a format
// chosen from the file see the user's data where the rollback would put it,
// never the copy of another format the killed clean left under the name,
// and a dry run foretells the rollback without making it.

#include <nlohmann/json.hpp>

#include "cleaning/RecordTransfer.h"
#include "support/KilledClean.h"
#include "tools/CleanToolFixture.h"

namespace tambrel::cleaning {
namespace {

using testing::ReadBytes;

constexpr int kSkybox = 5;
constexpr int kMainCharMd3 = 12;

class CleanAfterAKillTest : public CleanToolTest {
 protected:
  std::string Shipped(int format) {
    std::string path;
    EXPECT_OK(TemplatePath(fs_, format, &path));
    return ReadBytes(path);
  }

  // A Skybox file, and what a clean of it with MainCharMD3's format left
  // when it was killed: the journal, the file under its backup name, and,
  // unless `only_backup`, the other format's template copied under the name.
  void KilledWithTheWrongFormat(bool only_backup) {
    file_ = UserFile(kSkybox, "ceu.kxd");
    original_ = ReadBytes(file_);
    testing::LeaveAKilledClean(fs_, file_, Shipped(kMainCharMd3), !only_backup);
  }

  // Every entry of the project folder with its bytes.
  std::vector<std::pair<std::string, std::string>> Folder() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : project_.Entries()) {
      entries.emplace_back(name, ReadBytes(project_.Join(name)));
    }
    return entries;
  }

  std::string file_;
  std::string original_;
};

TEST_F(CleanAfterAKillTest, ADryRunForetellsTheRollbackAndMovesNothing) {
  KilledWithTheWrongFormat(/*only_backup=*/false);
  const auto before = Folder();

  const testing::ProgramRun json_run = Run({"--dry-run", "--json", "--format", "auto", file_});
  EXPECT_EQ(json_run.exit_code, 0) << json_run.err;
  const nlohmann::json line = nlohmann::json::parse(json_run.out);
  EXPECT_EQ(line["format"]["name"], "Skybox");
  EXPECT_EQ(line["outcome"], "cleaned");
  EXPECT_EQ(line["recovery"]["result"], "would be rolled back");
  EXPECT_NE(line["recovery"]["note"].get<std::string>().find("would"), std::string::npos);

  const testing::ProgramRun text_run = Run({"--dry-run", "--format", "5", file_});
  EXPECT_EQ(text_run.exit_code, 0) << text_run.err;
  EXPECT_NE(text_run.out.find("first: would roll back the interrupted clean"), std::string::npos)
      << text_run.out;
  EXPECT_EQ(text_run.out.find("was rolled back"), std::string::npos) << text_run.out;

  EXPECT_EQ(Folder(), before);
}

TEST_F(CleanAfterAKillTest, FormatAutoChoosesFromTheUsersDataAndRecoversFirst) {
  for (const bool only_backup : {false, true}) {
    SCOPED_TRACE(only_backup ? "the data only under the backup name" : "the other copy under the name");
    for (const std::string& name : project_.Entries()) std::filesystem::remove(project_.Join(name));
    KilledWithTheWrongFormat(only_backup);

    const testing::ProgramRun run = Run({"--json", "--format", "auto", file_});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json line = nlohmann::json::parse(run.out);
    EXPECT_EQ(line["format"]["name"], "Skybox");
    EXPECT_EQ(line["outcome"], "cleaned");
    EXPECT_EQ(line["recovery"]["result"], "rolled back");
    // The backup is the user's file as it was; nothing of the killed
    // clean is left.
    EXPECT_EQ(ReadBytes(BackupName(file_)), original_);
    EXPECT_EQ(project_.Entries(), (std::vector<std::string>{"ceu.kxd", "ceu.kxd.bkp"}));
  }
}

}  // namespace
}  // namespace tambrel::cleaning
