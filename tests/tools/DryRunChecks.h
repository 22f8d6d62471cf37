#pragma once

// The check that a dry run foretells the clean: run on a file, it leaves
// the folder exactly as it was, and the real clean that follows ends the
// same way (message, step, reason, record, field) and, when it cleans,
// writes exactly the bytes the rehearsal held and the same changes.

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cleaning/CleanRun.h"
#include "dataset/TextForms.h"
#include "platform/FileSystem.h"
#include "platform/OverlayFileSystem.h"
#include "review/CleanReview.h"
#include "support/TempFolder.h"
#include "tools/ChangeSummaryText.h"

namespace tambrel::tools::testing {

// Every entry of `folder` with its bytes; an entry that is not a regular
// file (a folder, a link, a FIFO, which reading would block on) is marked
// by its type instead, and a run's lock file (empty, and on Windows not to
// be opened while held) as such.
inline std::map<std::string, std::string> FolderBytes(
    const ::tambrel::testing::TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder.Entries()) {
    if (name.ends_with(".tambrel-lock")) {
      files[name] = "<lock file>";
      continue;
    }
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(::tambrel::testing::PathOf(folder.Join(name)));
    files[name] = std::filesystem::is_regular_file(status)
                      ? ::tambrel::testing::ReadBytes(folder.Join(name))
                      : "<entry of type " + std::to_string(static_cast<int>(status.type())) + ">";
  }
  return files;
}

inline void ExpectSameEnd(const cleaning::CleanRun& predicted, const cleaning::CleanRun& real) {
  EXPECT_EQ(predicted.outcome.result, real.outcome.result);
  EXPECT_EQ(predicted.message, real.message);
  EXPECT_EQ(predicted.outcome.failed_step, real.outcome.failed_step);
  EXPECT_EQ(predicted.outcome.reason, real.outcome.reason);
  EXPECT_EQ(predicted.position.stage, real.position.stage);
  EXPECT_EQ(predicted.position.records, real.position.records);
  EXPECT_EQ(predicted.position.record, real.position.record);
  EXPECT_EQ(predicted.position.field, real.position.field);
}

// Rehearses and then cleans `file` (in `folder`) with `format`; returns the
// dry run's review for further checks. `fs` finds the templates.
inline review::CleanReview ExpectDryRunForetellsClean(FileSystem& fs,
                                                      const dataset::TextForms& forms,
                                                      const ::tambrel::testing::TempFolder& folder,
                                                      int format, const std::string& file) {
  const auto before = FolderBytes(folder);
  OverlayFileSystem overlay(fs);
  const cleaning::CleanRun rehearsal = cleaning::RunClean(overlay, forms, format, file);
  OverlayFileSystem rehearsal_overlay(fs);
  review::CleanReview dry = review::DryRunClean(rehearsal_overlay, forms, format, file, nullptr);
  EXPECT_EQ(FolderBytes(folder), before) << "a dry run changed the folder";
  ExpectSameEnd(dry.run, rehearsal);

  const review::CleanReview real = review::CleanFile(fs, forms, format, file, true, nullptr);
  ExpectSameEnd(dry.run, real.run);
  EXPECT_EQ(review::FailurePlace(dry), review::FailurePlace(real));
  if (!real.cleaned()) {
    EXPECT_EQ(FolderBytes(folder), before) << "a failed clean changed the folder";
    return dry;
  }
  const auto written = overlay.ChangedBytes(file);
  EXPECT_TRUE(written.has_value());
  if (written) {
    EXPECT_TRUE(::tambrel::testing::ReadBytes(file) == *written) << "other bytes written";
  }
  EXPECT_TRUE(dry.changes.has_value()) << dry.changes_failure;
  EXPECT_TRUE(real.changes.has_value()) << real.changes_failure;
  if (dry.changes && real.changes) {
    EXPECT_EQ(dry.changes->changed_values(), real.changes->changed_values());
    EXPECT_EQ(ChangeLines(*dry.changes, {3}), ChangeLines(*real.changes, {3}));
  }
  return dry;
}

}  // namespace tambrel::tools::testing
