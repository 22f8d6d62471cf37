// The progress line on a clock the test moves: shown only for long
// transfers, redrawn at most once per interval, cleared without a trace.

#include "tools/ProgressLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tambrel::tools {
namespace {

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLine Line(int min_records = 100) {
    return ProgressLine([this](std::string_view text) { writes_.emplace_back(text); },
                        [this] { return now_; }, min_records, 0.25);
  }
  std::vector<std::string> writes_;
  double now_ = 1000;
};

TEST_F(ProgressLineTest, ShowsCountRateAndTimeLeftAtMostOncePerInterval) {
  ProgressLine line = Line();
  line.RecordsCopied(0, 1000);
  now_ += 0.1;
  line.RecordsCopied(100, 1000);  // too soon after the start
  EXPECT_TRUE(writes_.empty());
  now_ += 0.15;
  line.RecordsCopied(250, 1000);  // 250 in 0.25 s: 1000/s, 750 left
  ASSERT_EQ(writes_.size(), 1u);
  EXPECT_EQ(writes_[0], "\rcopying records: 250 of 1000 (25%), 1000 records/s, 1 s left");
  now_ += 0.2;
  line.RecordsCopied(400, 1000);
  EXPECT_EQ(writes_.size(), 1u);
  now_ += 0.25;
  line.RecordsCopied(500, 1000);  // 500 in 0.7 s
  ASSERT_EQ(writes_.size(), 2u);
  // One character shorter than the line before: a blank wipes the rest.
  const std::string second = "copying records: 500 of 1000 (50%), 714 records/s, 1 s left";
  EXPECT_EQ(writes_[1], "\r" + second + " \r" + second);

  // A shorter line wipes what the longer one left.
  line.Writing();
  ASSERT_EQ(writes_.size(), 3u);
  const std::string shown = "copying records: 500 of 1000 (50%), 714 records/s, 1 s left";
  const std::string writing = "writing the cleaned file...";
  EXPECT_EQ(writes_[2], "\r" + writing + std::string(shown.size() - writing.size(), ' ') + "\r" +
                            writing);
  line.Clear();
  ASSERT_EQ(writes_.size(), 4u);
  EXPECT_EQ(writes_[3], "\r" + std::string(writing.size(), ' ') + "\r");
  line.Clear();  // nothing shown: nothing written
  EXPECT_EQ(writes_.size(), 4u);
}

TEST_F(ProgressLineTest, ShortTransfersShowNothingAndEachTransferIsJudgedAlone) {
  ProgressLine line = Line(100);
  line.RecordsCopied(0, 100);  // not more than the minimum
  now_ += 5;
  line.RecordsCopied(50, 100);
  line.Writing();
  line.Clear();
  EXPECT_TRUE(writes_.empty());

  line.RecordsCopied(0, 101);
  now_ += 1;
  line.RecordsCopied(101, 101);
  ASSERT_EQ(writes_.size(), 1u);
  EXPECT_EQ(writes_[0], "\rcopying records: 101 of 101 (100%), 101 records/s, 0 s left");
  line.RecordsCopied(0, 10);  // the next file is short again
  now_ += 1;
  line.RecordsCopied(5, 10);
  line.Writing();
  EXPECT_EQ(writes_.size(), 1u);
}

TEST_F(ProgressLineTest, ADryRunSaysItWorksInMemory) {
  ProgressLine line = Line();
  line.SetDryRun(true);
  line.RecordsCopied(0, 1000);
  now_ += 0.5;
  line.RecordsCopied(500, 1000);
  line.Writing();
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_EQ(writes_[0],
            "\rdry run, copying records in memory: 500 of 1000 (50%), 1000 records/s, 1 s left");
  EXPECT_TRUE(writes_[1].ends_with("\rdry run, writing the cleaned file in memory and comparing..."))
      << writes_[1];
}

TEST_F(ProgressLineTest, TheDestructorClearsAShownLine) {
  {
    ProgressLine line = Line();
    line.RecordsCopied(0, 1000);
    now_ += 1;
    line.RecordsCopied(10, 1000);
  }
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_TRUE(writes_[1].starts_with("\r    "));
  EXPECT_TRUE(writes_[1].ends_with("\r"));
}

}  // namespace
}  // namespace tambrel::tools
