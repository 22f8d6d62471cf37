// The retrying layer over the strict model of Windows, where a scanner, a
// program holding a file open or a read-only file refuse calls as Windows
// does. The pauses go to an injected sleep, which counts them and can end a
// hold, so nothing here waits.

#include "platform/RetryingFileSystem.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/StrictWindowsFileSystem.h"
#include "support/TempFolder.h"

namespace tambrel {
namespace {

using std::chrono::milliseconds;
using testing::FaultInjectingFileSystem;
using testing::ReadBytes;
using testing::StrictWindowsFileSystem;
using testing::TempFolder;
using testing::WriteBytes;
using Sharing = StrictWindowsFileSystem::Sharing;
using Code = Status::Code;

// The retrying layer over a counter of the calls that reach the strict
// model, in a fresh folder that holds "x" (and "source" for copies).
struct Layers {
  explicit Layers(milliseconds bound = RetryingFileSystem::kUsualBound)
      : strict(system),
        counted(strict),
        retrying(counted, bound, [this](milliseconds pause) {
          pauses.push_back(pause);
          if (on_pause) on_pause();
        }) {
    WriteBytes(Name("x"), "old");
    WriteBytes(Name("source"), "copied");
    // Every call made from here counts, by its name.
    counted.OnEveryCall([this](std::string_view call) { ++calls[std::string(call)]; });
  }

  std::string Name(const std::string& base) const { return folder.Join(base); }
  milliseconds Waited() const {
    return std::accumulate(pauses.begin(), pauses.end(), milliseconds{0});
  }

  TempFolder folder;
  SystemFileSystem system;
  StrictWindowsFileSystem strict;
  FaultInjectingFileSystem counted;
  std::map<std::string, int> calls;
  std::vector<milliseconds> pauses;
  std::function<void()> on_pause;
  RetryingFileSystem retrying;
};

// Writes "written" through `fs` to replace "x".
Status ReplaceX(Layers& layers, FileSystem& fs) {
  std::unique_ptr<WritableFile> file;
  Status status = fs.NewWritableFile(layers.Name("x"), FileSystem::CreateMode::kReplace, &file);
  if (status.ok()) status = file->Append("written");
  if (status.ok()) status = file->Close();
  return status;
}

// A call the retrying layer retries, done on "x", and what the folder holds
// once it passed.
struct Change {
  const char* what;
  const char* call;  // the name of the retried call
  std::function<Status(Layers&)> run;
  std::map<std::string, std::string> after;
};

std::vector<Change> Changes() {
  return {
      {"rename", "RenameFile",
       [](Layers& l) { return l.retrying.RenameFile(l.Name("x"), l.Name("y")); },
       {{"source", "copied"}, {"y", "old"}}},
      {"delete", "DeleteFile", [](Layers& l) { return l.retrying.DeleteFile(l.Name("x")); },
       {{"source", "copied"}}},
      {"copy over", "CopyFile",
       [](Layers& l) { return l.retrying.CopyFile(l.Name("source"), l.Name("x")); },
       {{"source", "copied"}, {"x", "copied"}}},
      {"replace by a written file", "Close", [](Layers& l) { return ReplaceX(l, l.retrying); },
       {{"source", "copied"}, {"x", "written"}}},
  };
}

std::map<std::string, std::string> FolderOf(const Layers& layers) {
  std::map<std::string, std::string> held;
  for (const std::string& name : layers.folder.Entries()) held[name] = ReadBytes(layers.Name(name));
  return held;
}

TEST(RetryingFileSystemTest, TransientRefusalsAreRetriedUntilTheyPass) {
  for (const Change& change : Changes()) {
    for (const int attempts : {1, 4, 9}) {
      SCOPED_TRACE(std::string(change.what) + ", refused " + std::to_string(attempts) + " times");
      Layers layers;
      // "x" comes fresh from a write, so the scanner holds it.
      layers.strict.SetScannerAttempts(attempts);
      ASSERT_OK(ReplaceX(layers, layers.strict));
      layers.strict.SetScannerAttempts(0);
      layers.calls.clear();

      EXPECT_OK(change.run(layers));

      EXPECT_EQ(layers.pauses.size(), static_cast<size_t>(attempts));
      EXPECT_EQ(layers.calls[change.call], attempts + 1);
      std::map<std::string, std::string> after = change.after;
      for (auto& [name, bytes] : after) {
        if (bytes == "old") bytes = "written";  // "x" was written afresh
      }
      EXPECT_EQ(FolderOf(layers), after);
    }
  }
}

TEST(RetryingFileSystemTest, ThePausesGrowAndStayWithinTheBound) {
  for (const milliseconds bound : {milliseconds{0}, milliseconds{1}, milliseconds{7},
                                   milliseconds{100}, RetryingFileSystem::kUsualBound,
                                   milliseconds{10000}}) {
    SCOPED_TRACE(std::to_string(bound.count()) + " ms");
    Layers layers(bound);
    ASSERT_OK(layers.strict.HoldOpen(layers.Name("x"), Sharing::kReadWrite));

    EXPECT_EQ(layers.retrying.RenameFile(layers.Name("x"), layers.Name("y")).code(),
              Code::kInUse);

    // Tried once more after each pause, and given up once the pauses fill
    // the bound exactly.
    EXPECT_EQ(layers.calls["RenameFile"], static_cast<int>(layers.pauses.size()) + 1);
    EXPECT_EQ(layers.Waited(), bound);
    for (size_t i = 0; i < layers.pauses.size(); ++i) {
      SCOPED_TRACE("pause " + std::to_string(i));
      EXPECT_GT(layers.pauses[i], milliseconds{0});
      // Each pause is at least the one before, but the last, which only
      // fills what is left of the bound.
      if (i > 0 && i + 1 < layers.pauses.size()) {
        EXPECT_GE(layers.pauses[i], layers.pauses[i - 1]);
      }
      // A pause never takes so much of the usual bound that few tries fit.
      EXPECT_LE(layers.pauses[i] * 4, RetryingFileSystem::kUsualBound);
    }
    if (layers.pauses.size() >= 3) {
      EXPECT_GT(layers.pauses[1], layers.pauses[0]);
    }
  }
}

TEST(RetryingFileSystemTest, ARefusalThatOutlastsTheBoundNamesItsCause) {
  struct Hold {
    const char* what;
    std::function<void(Layers&)> arrange;
    Code code;
    std::vector<std::string> reason_parts;
  };
  const std::vector<Hold> holds = {
      {"held open by another program",
       [](Layers& l) { ASSERT_OK(l.strict.HoldOpen(l.Name("x"), Sharing::kReadWrite)); },
       Code::kInUse, {"in use by another program", "being used by another process"}},
      {"read-only",
       [](Layers& l) {
         std::filesystem::permissions(testing::PathOf(l.Name("x")),
                                      std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
       },
       Code::kAccessDenied, {"Access is denied.", "read-only"}},
  };
  for (const Hold& hold : holds) {
    for (const Change& change : Changes()) {
      // Windows renames a read-only file.
      if (hold.code == Code::kAccessDenied && std::string(change.call) == "RenameFile") continue;
      SCOPED_TRACE(std::string(change.what) + " of a file " + hold.what);
      Layers layers;
      hold.arrange(layers);

      const Status status = change.run(layers);

      EXPECT_EQ(status.code(), hold.code);
      for (const std::string& part : hold.reason_parts) {
        EXPECT_NE(status.message().find(part), std::string::npos) << status.message();
      }
      EXPECT_EQ(layers.Waited(), RetryingFileSystem::kUsualBound);
      EXPECT_GT(layers.calls[change.call], 2);
      // Nothing changed, and no written file was left behind.
      const std::map<std::string, std::string> untouched = {{"source", "copied"}, {"x", "old"}};
      EXPECT_EQ(FolderOf(layers), untouched);
      std::filesystem::permissions(testing::PathOf(layers.Name("x")),
                                   std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }
}

TEST(RetryingFileSystemTest, LastingFailuresAreNotRetried) {
  struct Case {
    const char* what;
    const char* call;
    std::function<Status(Layers&)> run;
    Code code;
  };
  const std::vector<Case> cases = {
      {"an I/O error", "RenameFile",
       [](Layers& l) {
         l.counted.FailAt(1, FaultInjectingFileSystem::Mode::kTransient);
         return l.retrying.RenameFile(l.Name("x"), l.Name("y"));
       },
       Code::kIOError},
      {"a rename of nothing", "RenameFile",
       [](Layers& l) { return l.retrying.RenameFile(l.Name("none"), l.Name("y")); },
       Code::kNotFound},
      {"a rename onto a taken name", "RenameFile",
       [](Layers& l) { return l.retrying.RenameFile(l.Name("x"), l.Name("source")); },
       Code::kAlreadyExists},
      {"a delete of nothing", "DeleteFile",
       [](Layers& l) { return l.retrying.DeleteFile(l.Name("none")); }, Code::kNotFound},
      {"a copy of nothing", "CopyFile",
       [](Layers& l) { return l.retrying.CopyFile(l.Name("none"), l.Name("x")); },
       Code::kNotFound},
      {"permissions of nothing", "CopyPermissions",
       [](Layers& l) { return l.retrying.CopyPermissions(l.Name("none"), l.Name("x")); },
       Code::kNotFound},
      {"a read-only change of nothing", "MakeWritable",
       [](Layers& l) { return l.retrying.MakeWritable(l.Name("none")); }, Code::kNotFound},
      {"a written file meant to replace another entry", "Close",
       [](Layers& l) {
         FileSystem::WriteOptions options(FileSystem::CreateMode::kReplace);
         options.replace_only = FileIdentity{};
         std::unique_ptr<WritableFile> file;
         Status status = l.retrying.NewWritableFile(l.Name("x"), options, &file);
         if (status.ok()) status = file->Append("written");
         if (status.ok()) status = file->Close();
         return status;
       },
       Code::kChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layers layers;

    EXPECT_EQ(c.run(layers).code(), c.code);

    EXPECT_TRUE(layers.pauses.empty());
    EXPECT_EQ(layers.calls[c.call], 1);
    const std::map<std::string, std::string> untouched = {{"source", "copied"}, {"x", "old"}};
    EXPECT_EQ(FolderOf(layers), untouched);
  }
}

TEST(RetryingFileSystemTest, ACloseRefusedForAMomentIsRetriedAndPutsTheFileInPlace) {
  constexpr int kNever = -1;
  struct Case {
    const char* what;
    int released_after;  // pauses, or kNever within the bound
    bool closed_again;   // after the give-up, once the hold ends
    Code code;           // of the first Close()
    std::string x;       // what "x" holds in the end
  };
  const std::vector<Case> cases = {
      {"released after one pause", 1, false, Code::kOk, "written"},
      {"released after six pauses", 6, false, Code::kOk, "written"},
      {"held past the bound, then closed again", kNever, true, Code::kInUse, "written"},
      {"held past the bound, then abandoned", kNever, false, Code::kInUse, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layers layers;
    ASSERT_OK(layers.strict.HoldOpen(layers.Name("x"), Sharing::kNone));
    layers.on_pause = [&] {
      if (static_cast<int>(layers.pauses.size()) == c.released_after) {
        layers.strict.Release(layers.Name("x"));
      }
    };
    std::unique_ptr<WritableFile> file;
    ASSERT_OK(
        layers.retrying.NewWritableFile(layers.Name("x"), FileSystem::CreateMode::kReplace, &file));
    ASSERT_OK(file->Append("written"));

    EXPECT_EQ(file->Close().code(), c.code);
    if (c.released_after != kNever) {
      EXPECT_EQ(layers.pauses.size(), static_cast<size_t>(c.released_after));
    }
    if (c.closed_again) {
      layers.strict.Release(layers.Name("x"));
      EXPECT_OK(file->Close());
    }
    file.reset();

    const std::map<std::string, std::string> folder = {{"source", "copied"}, {"x", c.x}};
    EXPECT_EQ(FolderOf(layers), folder);
  }
}

}  // namespace
}  // namespace tambrel
