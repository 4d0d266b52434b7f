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

}  // namespace dzip_writer
