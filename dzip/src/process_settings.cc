#include "process_settings.h"

#include <atomic>
#include <mutex>

namespace dzip_writer {

namespace {

std::mutex hookLock;
dzip_progress_fn hook = nullptr;
void* hookContext = nullptr;
std::atomic<bool> hookSet{false};

std::atomic<unsigned> workers{0};

std::mutex leftOutLock;
std::vector<std::string> leftOut;

}  // namespace

void setProgressHook(dzip_progress_fn fn, void* context) {
  std::lock_guard<std::mutex> guard(hookLock);
  hook = fn;
  hookContext = context;
  hookSet.store(fn != nullptr, std::memory_order_release);
}

void reportProgress(const ReadProgress& progress) {
  if (!hookSet.load(std::memory_order_acquire)) return;
  dzip_progress_fn fn;
  void* userContext;
  {
    std::lock_guard<std::mutex> guard(hookLock);
    fn = hook;
    userContext = hookContext;
  }
  if (fn == nullptr) return;
  dzip_progress counts{progress.filesDone.load(), progress.filesTotal, progress.bytesDone.load(),
                       progress.bytesTotal};
  fn(&counts, userContext);
}

void setDeflateWorkers(unsigned threads) {
  workers.store(threads <= 1 ? 0 : threads, std::memory_order_relaxed);
}

unsigned deflateWorkers() { return workers.load(std::memory_order_relaxed); }

void setLeftOutPaths(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> guard(leftOutLock);
  leftOut.swap(paths);
}

std::vector<std::string> leftOutPaths() {
  std::lock_guard<std::mutex> guard(leftOutLock);
  return leftOut;
}

}  // namespace dzip_writer
