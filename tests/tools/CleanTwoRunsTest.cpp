// Two runs of the built tambrel-clean on one name at once. A run that meets
// the lock of another waits for it and, when it is still held, touches
// nothing and says the file is being cleaned; side by side for real, the two
// end as they would have one after the other, and the user's bytes are never
// lost, split or left beside a journal.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cleaning/CleanJournal.h"
#include "cleaning/CleanLock.h"
#include "cleaning/CleanMessages.h"
#include "cleaning/RecordTransfer.h"
#include "packet/PacketCodec.h"
#include "support/KilledClean.h"
#include "support/TreeFiles.h"
#include "support/VariedRecords.h"
#include "tools/CleanToolFixture.h"
#include "tools/DryRunChecks.h"

namespace tambrel::cleaning {
namespace {

using testing::ProcessHandle;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::WriteBytes;
using tools::testing::FolderBytes;

using Folder = std::map<std::string, std::string>;

constexpr int kSkybox = 5;
constexpr size_t kRecords = 10000;

// One way of running the tool on the name: the arguments before it.
struct Mode {
  std::string name;
  std::vector<std::string> options;
  bool cleans = false;  // it cleans the user's file when it runs alone
  bool json = false;
};

const Mode kClean{"clean", {"--format", "5"}, true};
const Mode kRecover{"recover", {"--recover"}};
const Mode kDryRun{"dry run", {"--dry-run", "--format", "5"}};
const Mode kAuto{"format auto", {"--format", "auto"}, true};
const Mode kJsonClean{"JSON clean", {"--json", "--format", "5"}, true, true};

class CleanTwoRunsTest : public CleanToolTest {
 protected:
  void SetUp() override {
    file_ = project_.Join("ceu.kxd");
    backup_ = BackupName(file_);
    ASSERT_OK(packet::SavePacketFile(
        fs_, file_, testing::VariedPacket(testing::ShippedTemplate(fs_, kSkybox), kRecords, 4)));
    original_ = ReadBytes(file_);
  }

  ProcessHandle Start(const Mode& mode, const std::string& tag) {
    std::vector<std::string> args = mode.options;
    args.push_back(file_);
    return testing::StartProgram(TAMBREL_CLEAN_TOOL, args, output_.Join(tag + ".out"),
                                 output_.Join(tag + ".err"));
  }
  ProgramRun Collect(ProcessHandle started, const std::string& tag) {
    const int code = testing::WaitForProgram(started);
    return {code, ReadBytes(output_.Join(tag + ".out")), ReadBytes(output_.Join(tag + ".err"))};
  }
  ProgramRun RunAlone(const Mode& mode) { return Collect(Start(mode, "alone"), "alone"); }

  // Only the user's file, as it was written.
  void ResetFolder() {
    for (const std::string& name : project_.Entries()) {
      std::filesystem::remove_all(testing::PathOf(project_.Join(name)));
    }
    WriteBytes(file_, original_);
  }

  // What a clean of the right format has done at its first step: its
  // journal written, the file moved aside, the template's copy under the
  // name.
  void MoveAsideAsACleanDoes() {
    std::string shipped;
    ASSERT_OK(TemplatePath(fs_, kSkybox, &shipped));
    testing::LeaveAKilledClean(fs_, file_, ReadBytes(shipped), /*copy_under_the_name=*/true);
  }

  // The same clean failing and putting the file back.
  void PutBackAsACleanDoes() {
    EXPECT_OK(fs_.DeleteFile(file_));
    EXPECT_OK(fs_.RenameFile(backup_, file_));
    EXPECT_OK(RemoveJournal(fs_, file_));
  }

  // One line on standard error that starts with the being-cleaned message,
  // nothing on standard output.
  bool IsBeingCleanedRefusal(const ProgramRun& run) const {
    const std::string line = file_ + ": " + BeingCleanedMessage(file_);
    return run.exit_code == 1 && run.out.empty() && run.err.starts_with(line) &&
           run.err.find('\n') == run.err.size() - 1;
  }

  std::string file_;
  std::string backup_;
  std::string original_;
};

TEST_F(CleanTwoRunsTest, ASecondRunWaitsForTheFirstAndRefusesWhileItHolds) {
  // The first run holds the name mid-clean: its journal looks like a killed
  // clean's to any run that does not ask for the lock, which would roll it
  // back under the live clean.
  std::unique_ptr<FileLock> lock;
  ASSERT_OK(LockClean(fs_, file_, kLockWait, &lock));
  ASSERT_NE(lock, nullptr);
  ASSERT_NO_FATAL_FAILURE(MoveAsideAsACleanDoes());
  const Folder before = FolderBytes(project_);
  ASSERT_TRUE(before.contains(LockName(BaseName(file_))));

  // Side by side: every waiter outlasts the same holder.
  const std::vector<Mode> modes = {kClean, kRecover, kDryRun, kAuto, kJsonClean};
  std::vector<ProcessHandle> started;
  for (size_t i = 0; i < modes.size(); ++i) started.push_back(Start(modes[i], std::to_string(i)));
  for (size_t i = 0; i < modes.size(); ++i) {
    SCOPED_TRACE(modes[i].name);
    const ProgramRun run = Collect(started[i], std::to_string(i));
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    if (modes[i].json) {
      EXPECT_EQ(run.err, "");
      ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
      const nlohmann::json line = nlohmann::json::parse(run.out);
      EXPECT_EQ(line["file"], file_);
      EXPECT_EQ(line["outcome"], "refused");
      EXPECT_EQ(line["message"], BeingCleanedMessage(file_));
    } else {
      EXPECT_TRUE(IsBeingCleanedRefusal(run)) << "out: " << run.out << "\nerr: " << run.err;
    }
  }
  EXPECT_EQ(FolderBytes(project_), before);

  // The first run fails and puts the file back, then lets go while a clean
  // waits: the waiting clean cleans what it finds then, with no journal to
  // take for a killed clean's.
  const ProcessHandle waiting = Start(kClean, "waiting");
  std::thread first([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PutBackAsACleanDoes();
    lock.reset();
  });
  const ProgramRun run = Collect(waiting, "waiting");
  first.join();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, file_ + ": " + kDoneMessage + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(project_.Entries(), (std::vector<std::string>{"ceu.kxd", "ceu.kxd.bkp"}));
  EXPECT_EQ(ReadBytes(backup_), original_);
}

// What a run alone on the name prints, in each state the name can be in
// between runs, with a word for the count of combinations.
struct Expected {
  ProgramRun run;
  std::string word;
};

enum State { kOriginal, kCleaned };

bool Same(const ProgramRun& a, const ProgramRun& b) {
  return a.exit_code == b.exit_code && a.out == b.out && a.err == b.err;
}

std::string Describe(const ProgramRun& run) {
  return "exit " + std::to_string(run.exit_code) + "\n  out: " + run.out + "\n  err: " + run.err;
}

TEST_F(CleanTwoRunsTest, TwoRealRunsOnOneNameNeverLoseOrStrandTheData) {
  const std::vector<Mode> second_modes = {kClean, kRecover, kDryRun, kAuto};
  const std::string done = file_ + ": " + kDoneMessage + "\n";
  const std::string backup_exists = file_ + ": " + BackupExistsMessage(backup_) + "\n";
  const std::string nothing_to_recover = file_ + ": no interrupted clean to recover\n";

  // Each mode alone, on the user's file and after it was cleaned: the runs
  // side by side must end as one of them after the other does.
  std::map<std::string, Expected> alone[2];
  std::string cleaned;
  for (const Mode& mode : second_modes) {
    SCOPED_TRACE(mode.name + " alone on the user's file");
    ResetFolder();
    const ProgramRun run = RunAlone(mode);
    if (mode.cleans) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.out, done);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadBytes(backup_), original_);
      EXPECT_EQ(project_.Entries(), (std::vector<std::string>{"ceu.kxd", "ceu.kxd.bkp"}));
      // Both clean with one format: one cleaned file.
      if (cleaned.empty()) cleaned = ReadBytes(file_);
      EXPECT_EQ(ReadBytes(file_), cleaned);
    } else {
      EXPECT_EQ(FolderBytes(project_), (Folder{{"ceu.kxd", original_}}));
    }
    alone[kOriginal][mode.name] = {run, mode.cleans                  ? "cleaned"
                                        : mode.name == kRecover.name ? "nothing to recover"
                                                                     : "would clean"};
  }
  EXPECT_TRUE(Same(alone[kOriginal][kRecover.name].run, {0, nothing_to_recover, ""}))
      << Describe(alone[kOriginal][kRecover.name].run);
  const ProgramRun& dry = alone[kOriginal][kDryRun.name].run;
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_TRUE(dry.out.starts_with(file_ + ": dry run with format 5 (Skybox); nothing is written\n"))
      << dry.out;
  EXPECT_TRUE(
      dry.out.ends_with("\n  outcome: " + std::to_string(kRecords) + " records would be cleaned\n"))
      << dry.out;
  EXPECT_EQ(dry.out.find("interrupted"), std::string::npos) << dry.out;
  EXPECT_EQ(dry.err, "");
  // The cleaned file holds every record of the user's.
  packet::Packet read;
  ASSERT_OK(packet::LoadPacketFile(fs_, file_, &read));
  EXPECT_EQ(packet::VisibleRecords(read).size(), kRecords);
  const Folder original_folder{{"ceu.kxd", original_}};
  const Folder cleaned_folder{{"ceu.kxd", cleaned}, {"ceu.kxd.bkp", original_}};

  for (const Mode& mode : second_modes) {
    SCOPED_TRACE(mode.name + " alone after the clean");
    ASSERT_EQ(FolderBytes(project_), cleaned_folder);
    const ProgramRun run = RunAlone(mode);
    EXPECT_EQ(FolderBytes(project_), cleaned_folder);
    std::string word = "would refuse: backup exists";
    if (mode.name == kRecover.name) {
      EXPECT_TRUE(Same(run, {0, nothing_to_recover, ""})) << Describe(run);
      word = "nothing to recover";
    } else if (mode.name == kDryRun.name) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_TRUE(run.out.ends_with(
          "\n  outcome: the clean would refuse: " + BackupExistsMessage(backup_) + "\n"))
          << run.out;
      EXPECT_EQ(run.out.find("interrupted"), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(Same(run, {1, "", backup_exists})) << Describe(run);
      word = "backup exists";
    }
    alone[kCleaned][mode.name] = {run, word};
  }
  if (HasFailure()) return;

  // The runs' order is the system's to choose: each run either went first,
  // or second on what the first left, or met the other's lock to the end.
  struct World {
    State a_on;  // what run A met, when it was not refused
    State b_on;
    bool a_refused = false;
    bool b_refused = false;
  };
  std::mt19937 random(20240917);
  std::uniform_int_distribution<size_t> pick(0, second_modes.size() - 1);
  // A run started some milliseconds after the other almost never gets the
  // lock first: a quarter of the rounds start B at once, so that either
  // order is seen.
  std::uniform_int_distribution<int> delay_us(0, 40000);
  std::bernoulli_distribution at_once(0.25);
  std::map<std::string, int> seen;
  int failed_rounds = 0;
  int overlapped = 0;
#ifdef _WIN32
  // Under Wine a program takes most of a second to start: fewer rounds, the
  // same checks (the ordered cases are all met within a few).
  constexpr int kRounds = 30;
#else
  constexpr int kRounds = 200;
#endif
  for (int round = 0; round < kRounds; ++round) {
    ResetFolder();
    const Mode& second = second_modes[pick(random)];
    const int delay = at_once(random) ? 0 : delay_us(random);
    const ProcessHandle a_started = Start(kClean, "a");
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    // Only for the count: whether B came while A held the name.
    overlapped += fs_.FileExists(LockName(file_)) ? 1 : 0;
    const ProcessHandle b_started = Start(second, "b");
    const ProgramRun a = Collect(a_started, "a");
    const ProgramRun b = Collect(b_started, "b");
    const Folder folder = FolderBytes(project_);

    const bool b_cleans = second.cleans;
    const World worlds[] = {
        {kOriginal, kCleaned},                         // A first
        {b_cleans ? kCleaned : kOriginal, kOriginal},  // B first
        {kOriginal, kOriginal, false, true},           // B met A's lock to the end
        {kOriginal, kOriginal, true, false},           // A met B's lock to the end
    };
    const World* matched = nullptr;
    for (const World& world : worlds) {
      const bool a_fits =
          world.a_refused ? IsBeingCleanedRefusal(a) : Same(a, alone[world.a_on][kClean.name].run);
      const bool b_fits =
          world.b_refused ? IsBeingCleanedRefusal(b) : Same(b, alone[world.b_on][second.name].run);
      // Only a run that was not refused and met the user's file cleans it.
      const bool a_cleaned = !world.a_refused && world.a_on == kOriginal;
      const bool b_cleaned = b_cleans && !world.b_refused && world.b_on == kOriginal;
      const Folder& left = a_cleaned || b_cleaned ? cleaned_folder : original_folder;
      if (a_fits && b_fits && folder == left) {
        matched = &world;
        break;
      }
    }
    if (matched != nullptr) {
      const auto word = [&](bool refused, State on, const std::string& mode) {
        return refused ? std::string("being cleaned") : alone[on][mode].word;
      };
      ++seen[second.name + " | A " + word(matched->a_refused, matched->a_on, kClean.name) + ", B " +
             word(matched->b_refused, matched->b_on, second.name)];
      continue;
    }
    ++failed_rounds;
    if (failed_rounds > 3) continue;
    std::string entries;
    for (const auto& [name, bytes] : folder) {
      entries += "\n  " + name + " (" + std::to_string(bytes.size()) + " bytes" +
                 (bytes == original_ ? ", the user's original"
                  : bytes == cleaned ? ", the cleaned file"
                                     : "") +
                 ")";
    }
    ADD_FAILURE() << "round " << round << ": A clean, then after " << delay << " us B "
                  << second.name << "\nA: " << Describe(a) << "\nB: " << Describe(b)
                  << "\nfolder:" << entries;
  }
  EXPECT_EQ(failed_rounds, 0) << "of " << kRounds << " rounds";
  std::cout << "  of " << kRounds << " rounds, B started while A held the lock in " << overlapped
            << "\n";
  for (const auto& [combination, count] : seen) {
    std::cout << "  " << combination << ": " << count << "\n";
  }
}

}  // namespace
}  // namespace tambrel::cleaning
