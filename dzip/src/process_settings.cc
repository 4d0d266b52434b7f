#include "process_settings.h"

#include <atomic>
#include <mutex>

namespace dzip_writer {

namespace {

// A function pointer with its context, set and read as one.
template <typename Fn>
class Hook {
 public:
  void set(Fn fn, void* context) {
    std::lock_guard<std::mutex> guard(lock_);
    fn_ = fn;
    context_ = context;
    set_.store(fn != nullptr, std::memory_order_release);
  }
  bool isSet() const { return set_.load(std::memory_order_acquire); }
  // False when none is set.
  bool get(Fn& fn, void*& context) {
    if (!isSet()) return false;
    std::lock_guard<std::mutex> guard(lock_);
    fn = fn_;
    context = context_;
    return fn != nullptr;
  }

 private:
  std::mutex lock_;
  Fn fn_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> set_{false};
};

Hook<dzip_progress_fn> progressHook;
Hook<dzip_filter_fn> treeFilter;

std::atomic<unsigned> workers{0};
std::atomic<std::int64_t> mtimeLimit{-1};

dzip_progress countsOf(const ReadProgress& progress) {
  dzip_progress counts{};
  counts.files_done = progress.filesDone.load();
  counts.files_total = progress.filesTotal;
  counts.bytes_done = progress.bytesDone.load();
  counts.bytes_total = progress.bytesTotal;
  return counts;
}

std::mutex leftOutLock;
std::vector<std::string> leftOut;

}  // namespace

void setProgressHook(dzip_progress_fn fn, void* context) { progressHook.set(fn, context); }

bool hasProgressHook() { return progressHook.isSet(); }

void reportProgress(const ReadProgress& progress) {
  dzip_progress_fn fn;
  void* context;
  if (!progressHook.get(fn, context)) return;
  const dzip_progress counts = countsOf(progress);
  fn(&counts, context);
}

void reportWrittenEntry(const ReadProgress& progress, const WrittenEntry& entry) {
  dzip_progress_fn fn;
  void* context;
  if (!progressHook.get(fn, context)) return;
  dzip_progress counts = countsOf(progress);
  counts.entry_name = entry.name->c_str();
  counts.entry_size = entry.size;
  counts.entry_stored_size = entry.storedSize;
  counts.entry_method = entry.method;
  counts.entry_encrypted = entry.encrypted ? 1 : 0;
  fn(&counts, context);
}

void setDeflateWorkers(unsigned threads) {
  workers.store(threads <= 1 ? 0 : threads, std::memory_order_relaxed);
}

unsigned deflateWorkers() { return workers.load(std::memory_order_relaxed); }

void setTreeFilter(dzip_filter_fn fn, void* context) { treeFilter.set(fn, context); }

bool treeFilterKeeps(const std::string& name, const std::string& source) {
  dzip_filter_fn fn;
  void* context;
  if (!treeFilter.get(fn, context)) return true;
  return fn(name.c_str(), source.c_str(), context) == 0;
}

void setMtimeLimit(std::int64_t seconds) { mtimeLimit.store(seconds < 0 ? -1 : seconds); }

std::int64_t limitedMtime(std::int64_t mtime) {
  const std::int64_t limit = mtimeLimit.load();
  return limit < 0 || mtime <= limit ? mtime : limit;
}

void setLeftOutPaths(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> guard(leftOutLock);
  leftOut.swap(paths);
}

std::vector<std::string> leftOutPaths() {
  std::lock_guard<std::mutex> guard(leftOutLock);
  return leftOut;
}

}  // namespace dzip_writer
