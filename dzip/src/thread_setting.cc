/*
 * Holds one atomic count, set and read without a lock.
 */
#include "thread_setting.h"

#include <atomic>

#include "dzip/dzip.h"

namespace dzip_writer {

namespace {

std::atomic<unsigned> workers{0};

}  // namespace

unsigned deflateWorkers() { return workers.load(std::memory_order_relaxed); }

}  // namespace dzip_writer

extern "C" void dzip_set_threads(unsigned threads) {
  // 1 becomes 0; 2 and up are kept as given.
  dzip_writer::workers.store(threads <= 1 ? 0 : threads, std::memory_order_relaxed);
}
