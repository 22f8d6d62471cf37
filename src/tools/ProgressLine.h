#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cleaning/RecordTransfer.h"

namespace tambrel::tools {

// One line of progress for a long record transfer, redrawn in place:
//   "copying records: 250000 of 1000000 (25%), 410000 records/s, 2 s left"
// then "writing the cleaned file..." until Clear. For a dry run, the words
// say what it does instead: "dry run, copying records in memory: ..." and
// then "dry run, writing the cleaned file in memory and comparing...". Shown only for
// transfers of more than `min_records` records, first drawn once `interval`
// seconds have passed since the loop started and redrawn at most once per
// `interval`, so a short clean shows nothing and a long one costs a clock
// read every TransferObserver::kReportStride records.
class ProgressLine final : public cleaning::TransferObserver {
 public:
  using Sink = std::function<void(std::string_view)>;  // writes and flushes
  using Clock = std::function<double()>;                // seconds, never falling

  static constexpr int kMinRecords = 100000;
  static constexpr double kInterval = 0.25;

  explicit ProgressLine(Sink sink, Clock clock = SteadySeconds, int min_records = kMinRecords,
                        double interval = kInterval);
  ~ProgressLine() override;

  // Words for a dry run (true) or a clean (false, the start).
  void SetDryRun(bool dry_run) { dry_run_ = dry_run; }

  void RecordsCopied(int done, int total) override;
  void Writing() override;
  // Erases the line when one is shown, leaving the cursor where it began.
  void Clear();

  static double SteadySeconds();

 private:
  void Draw(const std::string& text);

  Sink sink_;
  Clock clock_;
  int min_records_;
  double interval_;
  bool dry_run_ = false;
  bool watching_ = false;  // this transfer is long enough to show
  double started_ = 0;
  double drawn_at_ = 0;
  size_t shown_ = 0;  // characters on the line now
};

}  // namespace tambrel::tools
