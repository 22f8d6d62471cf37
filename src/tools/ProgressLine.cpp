/*
 * Turns the counts of a running transfer into a status line that overwrites itself by means of
 * carriage returns. A RecordsCopied call with `done` at 0 opens a transfer: it decides whether to
 * show it and sets the start time, and later calls rely on both. Draw remembers the length of what
 * it wrote, so that the next Draw or Clear can blank it.
 */
#include "tools/ProgressLine.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace tambrel::tools {

ProgressLine::ProgressLine(Sink sink, Clock clock, int min_records, double interval)
    : sink_(std::move(sink)), clock_(std::move(clock)), min_records_(min_records), interval_(interval) {}

ProgressLine::~ProgressLine() { Clear(); }

double ProgressLine::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ProgressLine::RecordsCopied(int done, int total) {
  if (done == 0) {
    watching_ = total > min_records_;
    // The first drawing also waits a full interval, since the start counts as the last drawing.
    started_ = drawn_at_ = watching_ ? clock_() : 0;
    return;
  }
  if (!watching_) return;
  const double now = clock_();
  if (now - drawn_at_ < interval_) return;
  drawn_at_ = now;
  const double elapsed = now - started_;
  const double rate = elapsed > 0 ? done / elapsed : 0;
  std::string text = std::string(dry_run_ ? "dry run, copying records in memory: "
                                          : "copying records: ") +
                     std::to_string(done) + " of " + std::to_string(total) +
                     " (" + std::to_string(static_cast<int>(100.0 * done / total)) + "%)";
  // Below 1 the rate would print as 0, and a rate of 0 would be a division by zero in the time
  // left.
  if (rate >= 1) {
    // With 250000 of 1000000 done at 410000 records/s, 750000 / 410000 is 1.83, shown as 2 s left.
    text += ", " + std::to_string(static_cast<long long>(rate)) + " records/s, " +
            std::to_string(static_cast<long long>(std::ceil((total - done) / rate))) + " s left";
  }
  Draw(text);
}

void ProgressLine::Writing() {
  if (!watching_) return;
  Draw(dry_run_ ? "dry run, writing the cleaned file in memory and comparing..."
                : "writing the cleaned file...");
}

void ProgressLine::Draw(const std::string& text) {
  std::string line = "\r" + text;
  // Spaces over what a longer line left, then back to its end.
  if (text.size() < shown_) line.append(shown_ - text.size(), ' ').append("\r" + text);
  shown_ = text.size();
  sink_(line);
}

void ProgressLine::Clear() {
  // Nothing drawn means nothing sent, so a short transfer puts no stray control characters on the
  // terminal.
  if (shown_ == 0) return;
  sink_("\r" + std::string(shown_, ' ') + "\r");
  shown_ = 0;
}

}  // namespace tambrel::tools
