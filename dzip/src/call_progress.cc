#include "call_progress.h"

#include <algorithm>
#include <atomic>

#include "entry_data/read_progress.h"

namespace dzip_writer {

namespace {

// The least time between two reports: the hook is told once this has
// passed, at the next point where the call can stop. Those points lie at
// most one job apart (a 1 MiB piece deflated on the calling thread, some
// 50 ms at level 7), so at the levels up to 7 the hook is told at least
// every 100 ms.
constexpr auto kReportPeriod = std::chrono::milliseconds(25);

std::atomic<bool> everyCallStops{false};

}  // namespace

void stopEveryCall() { everyCallStops.store(true); }

void CallProgress::follow(const ReadProgress* reads, std::uint64_t entriesTotal) {
  reads_ = reads;
  entriesTotal_ = entriesTotal;
  // The totals are told as soon as they are known.
  if (reads != nullptr) toldOnce_ = false;
}

bool CallProgress::stopping() {
  if (stopped_ != Stop::kNo) return true;
  if (everyCallStops.load(std::memory_order_relaxed)) {
    stopped_ = Stop::kShutDown;
    return true;
  }
  if (fn_ == nullptr) return false;
  const auto now = std::chrono::steady_clock::now();
  if (toldOnce_ && now - lastTold_ < kReportPeriod) return false;
  toldOnce_ = true;
  lastTold_ = now;
  report();
  return stopped_ != Stop::kNo;
}

void CallProgress::report() {
  dzip_call_progress now{};
  if (reads_ != nullptr) {
    now.entries_done = reads_->entriesDone;
    now.entries_total = entriesTotal_;
    now.bytes_done = reads_->bytesDone.load();
    now.bytes_total = reads_->bytesTotal;
    now.entry_name = reads_->writing;
  }
  told_.entries_done = std::max(told_.entries_done, now.entries_done);
  told_.entries_total = std::max(told_.entries_total, now.entries_total);
  told_.bytes_done = std::max(told_.bytes_done, now.bytes_done);
  told_.bytes_total = std::max(told_.bytes_total, now.bytes_total);
  if (now.entry_name != nullptr) told_.entry_name = now.entry_name;
  if (fn_(&told_, context_) != 0) stopped_ = Stop::kCancelled;
}

Failure CallProgress::stopFailure() const {
  Failure failure;
  if (stopped_ == Stop::kCancelled)
    failure.set(DZIP_E_CANCELLED, "the call was cancelled by its progress hook");
  else
    failure.set(DZIP_E_WRITE, "the writer was shut down");
  return failure;
}

}  // namespace dzip_writer
