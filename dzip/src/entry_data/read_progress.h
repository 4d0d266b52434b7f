// ReadProgress: what all item reads of one dzip() call share: the counts
// for the progress hooks, the process-wide hook, the per-entry reports, the
// call's own watch (CallProgress) and the first read failure. The counts of
// bytes and files and the failure are safe to update from worker threads;
// the rest, and the hooks, are for the thread running dzip() only.
#ifndef DZIP_SRC_ENTRY_DATA_READ_PROGRESS_H_
#define DZIP_SRC_ENTRY_DATA_READ_PROGRESS_H_

#include <atomic>
#include <cstdint>
#include <mutex>

#include "call_progress.h"
#include "call_settings.h"
#include "dzip/dzip.h"
#include "failure.h"

namespace dzip_writer {

class EntryReports;

class ReadProgress {
 public:
  std::atomic<std::uint64_t> filesDone{0};
  std::atomic<std::uint64_t> bytesDone{0};
  std::uint64_t filesTotal = 0;  // set before any read
  std::uint64_t bytesTotal = 0;
  ProgressHook hook;                // the call's (CallSettings), set before any read
  EntryReports* reports = nullptr;  // told when each entry's data is written
  CallProgress* call = nullptr;     // the call's own watch, set before any read
  std::uint64_t entriesDone = 0;    // entries written (EntryReports)
  const char* writing = nullptr;    // the name of the entry being written, once one is

  // Whether the call is to stop (CallProgress::stopping()).
  bool stopping() const { return call != nullptr && call->stopping(); }

  // The counts so far, as the hook is told them.
  dzip_progress counts() const {
    dzip_progress now{};
    now.files_done = filesDone.load();
    now.files_total = filesTotal;
    now.bytes_done = bytesDone.load();
    now.bytes_total = bytesTotal;
    return now;
  }

  // Calls the hook, if any, with the counts so far.
  void report() const {
    if (hook.installed()) hook(counts());
  }

  // Keeps the first failure: "cannot read 'path': reason" (DZIP_E_ITEM),
  // and whether it came of a lack of memory or descriptors.
  void fail(const Failure& failure) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!firstFailure_.failed()) firstFailure_ = failure;
  }
  Failure firstFailure() const {
    std::lock_guard<std::mutex> guard(lock_);
    return firstFailure_;
  }

 private:
  mutable std::mutex lock_;
  Failure firstFailure_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_READ_PROGRESS_H_
