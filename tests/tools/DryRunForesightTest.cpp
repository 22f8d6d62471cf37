// Cases where the dry run once foretold a success that the clean then
// refused or failed: the disk as the real calls see it (any entry under the
// backup name, names past the system's limits), a broken template, the same
// file twice in one run, and a dry run interrupted part way.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/StopRequest.h"
#include "cleaning/CleanMessages.h"
#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "packet/PacketCodec.h"
#include "platform/FileSystemWrapper.h"
#include "platform/OverlayFileSystem.h"
#include "platform/SystemFileSystem.h"
#include "review/PacketComparison.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TestPackets.h"
#include "support/TreeFiles.h"
#include "support/VariedRecords.h"
#include "tools/CleanCommandJson.h"
#include "tools/CleanCommandText.h"
#include "tools/CleanTool.h"
#include "tools/DryRunChecks.h"

namespace tambrel::tools {
namespace {

using review::CleanReview;
using review::DryRunClean;

using cleaning::CleanResult;
using ::tambrel::testing::PathOf;
using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;
using ::tambrel::testing::WriteBytes;
using testing::ExpectDryRunForetellsClean;

constexpr int kFormat = ::tambrel::testing::kTreeFormat;

class DryRunForesightTest : public ::testing::Test {
 protected:
  // A file of the Tree format with a few records, under `name`.
  std::string TreeFile(const std::string& name) {
    const std::string file = dir_.Join(name);
    ::tambrel::testing::WriteTreeFile(fs_, file, 3);
    return file;
  }

  SystemFileSystem fs_;
  TempFolder dir_;
  const dataset::TextForms forms_{dataset::FormatSettings()};
};

#ifndef _WIN32
// Whatever stands under the backup name, the rename would refuse: the dry
// run must say so, with the clean's own words.
TEST_F(DryRunForesightTest, AnyEntryUnderTheBackupNameIsTaken) {
  const struct {
    const char* what;
    void (*make)(const std::string& backup);
  } cases[] = {
      {"a folder", [](const std::string& backup) { std::filesystem::create_directory(PathOf(backup)); }},
      {"a link to nowhere",
       [](const std::string& backup) {
         std::filesystem::create_symlink("nowhere", PathOf(backup));
       }},
      {"a FIFO", [](const std::string& backup) { ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0); }},
      {"a file", [](const std::string& backup) { WriteBytes(backup, "older"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = TreeFile(std::string("taken-") + std::to_string(&c - cases) + ".kxd");
    const std::string backup = cleaning::BackupName(file);
    c.make(backup);
    const CleanReview dry = ExpectDryRunForetellsClean(fs_, forms_, dir_, kFormat, file);
    EXPECT_EQ(dry.run.outcome.result, CleanResult::kRefused);
    EXPECT_EQ(dry.run.message, cleaning::BackupExistsMessage(backup));
  }
}

#endif

// Names past the system's limits: the backup name (252 + 4 bytes) and the
// journal's name (240 + 16 bytes) are checked before anything is written;
// the dry run fails at the same step with the same reason.
TEST_F(DryRunForesightTest, NamesPastTheSystemsLimitsFailAsTheRealCallsDo) {
  const struct {
    size_t length;
    const char* step_start;
  } cases[] = {
      {252, "checking the name "},
      {240, "checking the name "},
      {239, nullptr},  // the longest name whose journal fits: it cleans
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string file = TreeFile(std::string(c.length - 4, 'n') + ".kxd");
    const CleanReview dry = ExpectDryRunForetellsClean(fs_, forms_, dir_, kFormat, file);
    if (c.step_start == nullptr) {
      EXPECT_TRUE(dry.cleaned()) << dry.run.outcome.failed_step << ": " << dry.run.outcome.reason;
    } else {
      EXPECT_EQ(dry.run.outcome.result, CleanResult::kFailed);
      EXPECT_TRUE(dry.run.outcome.failed_step.starts_with(c.step_start))
          << dry.run.outcome.failed_step;
#ifdef _WIN32
      EXPECT_FALSE(dry.run.outcome.reason.empty());
#else
      EXPECT_EQ(dry.run.outcome.reason, "File name too long");
#endif
    }
    // Whatever happened, the file is back where it was for the next case.
    if (dry.cleaned()) {
      std::filesystem::remove(PathOf(file));
      std::filesystem::rename(PathOf(cleaning::BackupName(file)), PathOf(file));
    }
  }
}

// A template that cannot be read fails the clean after the file moved
// aside; the reason names the template by its path before saying why.
TEST_F(DryRunForesightTest, ABrokenTemplateIsNamedByItsPath) {
  TempFolder program;
  std::filesystem::create_directories(PathOf(program.Join("Data")));
  const std::string template_path =
      program.Join("Data") + "/" + std::string(cleaning::FindFormat(kFormat)->template_file);
  std::string shipped;
  ASSERT_OK(cleaning::TemplatePath(fs_, kFormat, &shipped));
  WriteBytes(template_path, ReadBytes(shipped).substr(0, 30));
  ::tambrel::testing::FaultInjectingFileSystem with_own_templates(fs_);
  with_own_templates.SetExecutablePath(program.Join("tambrel-clean"));

  std::string full_template_path;
  ASSERT_OK(cleaning::TemplatePath(with_own_templates, kFormat, &full_template_path));
  const std::string file = TreeFile("tree.kxd");
  const CleanReview dry =
      ExpectDryRunForetellsClean(with_own_templates, forms_, dir_, kFormat, file);
  EXPECT_EQ(dry.run.outcome.result, CleanResult::kFailed);
  EXPECT_EQ(dry.run.position.stage, cleaning::TransferPosition::Stage::kOpeningFile);
  EXPECT_TRUE(dry.run.outcome.reason.starts_with(full_template_path + ": "))
      << dry.run.outcome.reason;
  EXPECT_GT(dry.run.outcome.reason.size(), full_template_path.size() + 2);
}

// A run that names one file twice: the second clean meets the first one's
// backup, in the rehearsal as on disk.
TEST_F(DryRunForesightTest, TheSameFileTwiceInOneRunSeesTheFirstBackup) {
  const std::string file = TreeFile("twice.kxd");
  const std::string before = ReadBytes(file);
  const auto run = [&](std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), {"--json", "--format", std::to_string(kFormat)});
    args.push_back(file);
    args.push_back(file);
    const int status = RunCleanTool(fs_, args, out, err, false);
    return std::make_pair(status, out.str());
  };
  const auto dry = run({"--dry-run"});
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_FALSE(std::filesystem::exists(PathOf(cleaning::BackupName(file))));
  const auto real = run({});
  EXPECT_EQ(dry.first, 1);
  EXPECT_EQ(real.first, dry.first);
  const auto lines = [](const std::string& text) {
    std::vector<nlohmann::json> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(nlohmann::json::parse(line));
    return found;
  };
  const std::vector<nlohmann::json> dry_lines = lines(dry.second), real_lines = lines(real.second);
  ASSERT_EQ(dry_lines.size(), 2u);
  ASSERT_EQ(real_lines.size(), 2u);
  EXPECT_EQ(dry_lines[0]["outcome"], "cleaned");
  EXPECT_EQ(real_lines[0]["outcome"], "cleaned");
  const std::string message = cleaning::BackupExistsMessage(cleaning::BackupName(file));
  for (const nlohmann::json* second : {&dry_lines[1], &real_lines[1]}) {
    EXPECT_EQ((*second)["outcome"], "refused") << *second;
    EXPECT_EQ((*second)["message"], message) << *second;
  }
}

// The overlay drops a finished rehearsal's bytes but keeps the name taken.
TEST_F(DryRunForesightTest, ReleasedBytesKeepTheNameTakenButCannotBeRead) {
  const std::string file = TreeFile("released.kxd");
  OverlayFileSystem overlay(fs_);
  const CleanReview first = DryRunClean(overlay, forms_, kFormat, file, nullptr, true);
  ASSERT_TRUE(first.cleaned());
  ASSERT_TRUE(overlay.ChangedBytes(file).has_value());
  FileIdentity held;
  ASSERT_OK(overlay.Identify(file, &held));
  overlay.ReleaseBytes(file);
  EXPECT_FALSE(overlay.ChangedBytes(file).has_value());
  EXPECT_TRUE(overlay.FileExists(file));
  FileIdentity after;
  ASSERT_OK(overlay.Identify(file, &after));
  EXPECT_EQ(after, held);
  std::string bytes;
  EXPECT_FALSE(overlay.ReadFile(file, &bytes).ok());
  const CleanReview second = DryRunClean(overlay, forms_, kFormat, file, nullptr);
  EXPECT_EQ(second.run.outcome.result, CleanResult::kRefused);

  // Unless asked to keep them, a rehearsal lets its bytes go itself.
  const std::string other = TreeFile("let-go.kxd");
  const CleanReview let_go = DryRunClean(overlay, forms_, kFormat, other, nullptr);
  ASSERT_TRUE(let_go.cleaned());
  EXPECT_TRUE(let_go.changes.has_value()) << let_go.changes_failure;
  EXPECT_FALSE(overlay.ChangedBytes(other).has_value());
  EXPECT_TRUE(overlay.FileExists(other));
}

// A rehearsal into a fresh binary file compares each record as it writes
// it, against the record it read, instead of holding the would-be file:
// what it finds must be what the written file itself shows. The records go
// the byte route from the first (the shipped template, or a wider name) or
// the planned one, written as they come once the change log outgrows the
// metadata (after thousands of records, the earlier ones held until then).
TEST_F(DryRunForesightTest, TheChangesFollowedAsRecordsAreWrittenAreThoseOfTheWrittenFile) {
  using packet::FieldKind;
  struct Case {
    const char* what;
    int records;
    void (*change)(packet::Packet& templ);
  };
  const Case cases[] = {
      {"the shipped template, a few records", 3, nullptr},
      {"the shipped template, many records", 6000, nullptr},
      {"a wider name", 6000,
       [](packet::Packet& t) {
         t.fields[0] = ::tambrel::testing::WithWidth(
             ::tambrel::testing::Field(t.fields[0].name, FieldKind::kString), 60);
       }},
      {"a narrower name", 6000,
       [](packet::Packet& t) {
         t.fields[0] = ::tambrel::testing::WithWidth(
             ::tambrel::testing::Field(t.fields[0].name, FieldKind::kString), 6);
       }},
      {"a fixed-point height", 6000,
       [](packet::Packet& t) {
         packet::FieldDef height = ::tambrel::testing::WithDecimals(
             ::tambrel::testing::WithWidth(
                 ::tambrel::testing::Field(t.fields[4].name, FieldKind::kFixed), 19),
             1);
         t.fields[4] = height;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder program;
    std::filesystem::create_directories(PathOf(program.Join("Data")));
    packet::Packet templ = ::tambrel::testing::ShippedTemplate(fs_, kFormat);
    if (c.change != nullptr) c.change(templ);
    ASSERT_OK(packet::SavePacketFile(
        fs_, program.Join("Data") + "/" + std::string(cleaning::FindFormat(kFormat)->template_file),
        templ));
    ::tambrel::testing::FaultInjectingFileSystem with_own_templates(fs_);
    with_own_templates.SetExecutablePath(program.Join("tambrel-clean"));
    const std::string file =
        dir_.Join(std::string("followed-") + std::to_string(&c - cases) + ".kxd");
    ::tambrel::testing::WriteTreeFile(fs_, file, c.records);

    OverlayFileSystem overlay(with_own_templates);
    const CleanReview dry =
        DryRunClean(overlay, forms_, kFormat, file, nullptr, /*keep_written=*/true);
    ASSERT_TRUE(dry.cleaned()) << dry.run.message << dry.run.outcome.reason;
    ASSERT_TRUE(dry.changes.has_value()) << dry.changes_failure;
    const std::optional<std::string_view> written = overlay.ChangedBytes(file);
    ASSERT_TRUE(written.has_value());
    packet::Packet before, after;
    ASSERT_OK(packet::LoadPacketFile(fs_, file, &before));
    ASSERT_TRUE(packet::DecodeBinary(*written, &after).ok);
    const review::PacketComparison expected = review::ComparePackets(before, after);
    EXPECT_EQ(dry.changes->old_records, expected.old_records);
    EXPECT_EQ(dry.changes->new_records, expected.new_records);
    EXPECT_EQ(dry.changes->changed_values(), expected.changed_values());
    EXPECT_EQ(ChangeLines(*dry.changes, {3}), ChangeLines(expected, {3}));
    // Every name ("Arvore N") is longer than the narrower field.
    ASSERT_FALSE(dry.changes->fields.empty());
    EXPECT_EQ(dry.changes->fields[0].changed,
              std::string(c.what) == "a narrower name" ? static_cast<size_t>(c.records) : 0u);
    ExpectDryRunForetellsClean(with_own_templates, forms_, dir_, kFormat, file);
  }
}

// A stop request after the rehearsed clean itself succeeded, while the
// fields are paired, leaves nothing foretold: no success, no message, no
// changes. The clean reads the file once (its records are read from those
// bytes through the backup name, still the same entry) and the comparison
// follows the records as they are written, so the file is read once; the
// template is read by the clean and again for the pairing, where the stop
// comes.
TEST_F(DryRunForesightTest, ADryRunStoppedDuringItsComparisonForetellsNothing) {
  const std::string file = TreeFile("stopped.kxd");
  std::string template_path;
  ASSERT_OK(cleaning::TemplatePath(fs_, kFormat, &template_path));
  class StopOnSecondTemplateRead final : public FileSystemWrapper {
   public:
    StopOnSecondTemplateRead(FileSystem& target, std::string file, std::string templ)
        : FileSystemWrapper(target), file_(std::move(file)), template_(std::move(templ)) {}
    Status ReadFile(const std::string& name, std::string* contents) override {
      if (name == file_) ++reads_;
      if (name == template_ && ++template_reads_ == 2) RequestStop(2);
      return FileSystemWrapper::ReadFile(name, contents);
    }
    int reads_ = 0;
    int template_reads_ = 0;

   private:
    std::string file_, template_;
  } stopping(fs_, file, template_path);
  OverlayFileSystem overlay(stopping);
  const CleanReview dry = DryRunClean(overlay, forms_, kFormat, file, nullptr);
  const int stop = StopRequested();
  ClearStopRequest();
  EXPECT_EQ(stop, 2);
  EXPECT_EQ(stopping.reads_, 1);
  EXPECT_EQ(stopping.template_reads_, 2);
  EXPECT_EQ(dry.run.outcome.result, CleanResult::kStopped);
  EXPECT_EQ(dry.run.message, "");
  EXPECT_EQ(dry.run.outcome.reason, "");
  EXPECT_FALSE(dry.changes.has_value());
  EXPECT_EQ(dry.changes_failure, "");
  const std::string json = CleanJsonLine(dry, 2);
  EXPECT_NE(json.find("\"outcome\":\"stopped\""), std::string::npos) << json;
  EXPECT_EQ(json.find("Limpeza"), std::string::npos) << json;
  std::vector<std::string> text = DryRunLines(dry, 2);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.back().starts_with("  outcome: interrupted by ")) << text.back();
}

}  // namespace
}  // namespace tambrel::tools
