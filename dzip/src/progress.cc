/*
 * Keeps one hook for the whole process and passes it the read counters.
 */
#include "progress.h"

#include <atomic>
#include <mutex>

#include "dzip/dzip.h"

namespace dzip_writer {

namespace {

std::mutex hookLock;
dzip_progress_fn hook = nullptr;
void* hookContext = nullptr;
std::atomic<bool> hookSet{false};

}  // namespace

void reportProgress(const ReadContext& context) {
  // Spares the lock while no hook is set.
  if (!hookSet.load(std::memory_order_acquire)) return;
  dzip_progress_fn fn;
  void* userContext;
  {
    // Copied as a pair, so a function never gets another hook's context.
    std::lock_guard<std::mutex> guard(hookLock);
    fn = hook;
    userContext = hookContext;
  }
  // The hook may have been removed since the flag was read.
  if (fn == nullptr) return;
  dzip_progress progress{context.filesDone.load(), context.filesTotal, context.bytesDone.load(),
                         context.bytesTotal};
  // Runs with the lock released, so the hook can call dzip_set_progress() without deadlock.
  fn(&progress, userContext);
}

}  // namespace dzip_writer

extern "C" void dzip_set_progress(dzip_progress_fn fn, void* context) {
  std::lock_guard<std::mutex> guard(dzip_writer::hookLock);
  dzip_writer::hook = fn;
  dzip_writer::hookContext = context;
  dzip_writer::hookSet.store(fn != nullptr, std::memory_order_release);
}
