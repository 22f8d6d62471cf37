/*
 * Drives a StagedWritableFile over a recording staged file and checks what reaches the lower layer
 * and when that layer is released. Each test scripts the Publish results, closes the file, then
 * reads the shared StagedCalls record. Success and lasting failures must destroy the staged file
 * and leave every later call answering kClosed, while kInUse and kAccessDenied must keep it for
 * another Close().
 */
#include "platform/StagedWritableFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/StatusAssertions.h"

namespace tambrel {
namespace {

// What the shared file asked of the system's staged file.
struct StagedCalls {
  // Lives in the test, outside the staged file, so it can still be read once that file is
  // destroyed.
  std::string written;
  int flushes = 0;
  int identified = 0;
  std::vector<std::pair<bool, std::optional<FileIdentity>>> publishes;
  bool destroyed = false;
};

// A staged file that records its calls and answers Publish from a script.
class RecordingStagedFile final : public StagedFile {
 public:
  RecordingStagedFile(StagedCalls* calls, std::deque<Status> publish_results)
      : calls_(calls), publish_results_(std::move(publish_results)) {}
  ~RecordingStagedFile() override { calls_->destroyed = true; }

  Status Write(std::string_view data) override {
    calls_->written += data;
    return Status::Ok();
  }
  Status Flush() override {
    ++calls_->flushes;
    return Status::Ok();
  }
  Status Identify(FileIdentity* identity) override {
    ++calls_->identified;
    identity->file = 42;
    return Status::Ok();
  }
  // Takes one scripted status per call, in order. The script needs an entry for every Publish a
  // test causes, since front() on an empty deque is undefined.
  Status Publish(bool replace, const std::optional<FileIdentity>& replace_only) override {
    calls_->publishes.emplace_back(replace, replace_only);
    Status result = publish_results_.front();
    publish_results_.pop_front();
    return result;
  }

 private:
  StagedCalls* calls_;
  std::deque<Status> publish_results_;
};

// Shares its code with the "disk full" failure below, so only the message tells a closed file from
// that failed publish.
const Status kClosed = Status::IOError("closed file");

std::unique_ptr<WritableFile> MakeFile(StagedCalls* calls, const FileSystem::WriteOptions& options,
                                       std::deque<Status> publish_results) {
  return std::make_unique<StagedWritableFile>(
      std::make_unique<RecordingStagedFile>(calls, std::move(publish_results)), options, kClosed);
}

// The braced list runs its calls from left to right, ending with another Close(), so callers can
// check afterwards that no further Publish was made.
void ExpectClosed(WritableFile& file) {
  FileIdentity identity;
  for (const Status& status :
       {file.Append("x"), file.Sync(), file.Identify(&identity), file.Close()}) {
    EXPECT_EQ(status.code(), kClosed.code());
    EXPECT_EQ(status.message(), kClosed.message());
  }
}

TEST(StagedWritableFileTest, PassesWritesOnAndPublishesAsTheOptionsSay) {
  FileSystem::WriteOptions replace_only(FileSystem::CreateMode::kReplace);
  // Distinct numbers in the identity let the comparison below show that it reaches Publish
  // unchanged.
  replace_only.replace_only = FileIdentity{1, 2, 3, 4};
  struct Case {
    FileSystem::WriteOptions options;
    bool replace;
  } cases[] = {
      {FileSystem::CreateMode::kReplace, true},
      {FileSystem::CreateMode::kMustNotExist, false},
      {replace_only, true},
  };
  for (const Case& c : cases) {
    StagedCalls calls;
    std::unique_ptr<WritableFile> file = MakeFile(&calls, c.options, {Status::Ok()});
    EXPECT_OK(file->Append("ab"));
    // Both ways of appending must end in Write, in order: "ab" then "cd" gives "abcd".
    EXPECT_OK(file->AppendTaking(std::string("cd")));
    EXPECT_OK(file->Sync());
    FileIdentity identity;
    EXPECT_OK(file->Identify(&identity));
    EXPECT_EQ(identity.file, 42u);
    EXPECT_OK(file->Close());
    EXPECT_EQ(calls.written, "abcd");
    EXPECT_EQ(calls.flushes, 1);
    EXPECT_EQ(calls.identified, 1);
    ASSERT_EQ(calls.publishes.size(), 1u);
    EXPECT_EQ(calls.publishes[0].first, c.replace);
    EXPECT_EQ(calls.publishes[0].second, c.options.replace_only);
    // Published, the staged file is let go and the file is closed for good.
    EXPECT_TRUE(calls.destroyed);
    ExpectClosed(*file);
    EXPECT_EQ(calls.publishes.size(), 1u);
  }
}

TEST(StagedWritableFileTest, ATransientRefusalKeepsTheStagedFileForAnotherClose) {
  StagedCalls calls;
  // Three closes use up the three results: kInUse and kAccessDenied leave the staged file alive,
  // and the final Ok destroys it.
  std::unique_ptr<WritableFile> file =
      MakeFile(&calls, FileSystem::CreateMode::kReplace,
               {Status::InUse("held"), Status::AccessDenied("scanned"), Status::Ok()});
  EXPECT_EQ(file->Close().code(), Status::Code::kInUse);
  EXPECT_FALSE(calls.destroyed);
  EXPECT_EQ(file->Close().code(), Status::Code::kAccessDenied);
  EXPECT_FALSE(calls.destroyed);
  EXPECT_OK(file->Close());
  EXPECT_EQ(calls.publishes.size(), 3u);
  EXPECT_TRUE(calls.destroyed);
  ExpectClosed(*file);
}

TEST(StagedWritableFileTest, AnyOtherFailedCloseEndsTheFile) {
  for (const Status& failure :
       {Status::IOError("disk full"), Status::AlreadyExists("taken"), Status::Changed("swapped")}) {
    StagedCalls calls;
    std::unique_ptr<WritableFile> file =
        MakeFile(&calls, FileSystem::CreateMode::kReplace, {failure});
    const Status status = file->Close();
    EXPECT_EQ(status.code(), failure.code());
    EXPECT_EQ(status.message(), failure.message());
    EXPECT_TRUE(calls.destroyed);
    ExpectClosed(*file);
    // Still one publish, although ExpectClosed closed the file again.
    EXPECT_EQ(calls.publishes.size(), 1u);
  }
}

}  // namespace
}  // namespace tambrel
