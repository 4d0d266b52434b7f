// ReadProgress: what all item reads of one dzip() call share: the counts
// for the progress hook, the per-entry reports and the first read failure.
// The counts and the failure are safe to update from worker threads.
#ifndef DZIP_SRC_ENTRY_DATA_READ_PROGRESS_H_
#define DZIP_SRC_ENTRY_DATA_READ_PROGRESS_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace dzip_writer {

class EntryReports;

class ReadProgress {
 public:
  std::atomic<std::uint64_t> filesDone{0};
  std::atomic<std::uint64_t> bytesDone{0};
  std::uint64_t filesTotal = 0;  // set before any read
  std::uint64_t bytesTotal = 0;
  EntryReports* reports = nullptr;  // told when each entry's data is written

  // Keeps the first failure: "cannot read 'path': reason", and whether it
  // came of a lack of memory or descriptors.
  void fail(const std::string& reason, bool forLackOfResources = false) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!firstError_.empty()) return;
    firstError_ = reason;
    lackOfResources_ = forLackOfResources;
  }
  std::string firstError() const {
    std::lock_guard<std::mutex> guard(lock_);
    return firstError_;
  }
  bool firstErrorLackedResources() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lackOfResources_;
  }

 private:
  mutable std::mutex lock_;
  std::string firstError_;
  bool lackOfResources_ = false;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_READ_PROGRESS_H_
