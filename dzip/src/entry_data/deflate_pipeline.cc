#include "entry_data/deflate_pipeline.h"

#include <libdeflate.h>

#include <exception>

namespace dzip_writer {

namespace {

// How many jobs per worker may be done or running ahead of libzip: enough
// to keep the workers busy, few enough that thousands of small files do not
// pile up deflated in memory.
constexpr std::size_t kJobsAheadPerWorker = 64;

// What a job holds at its peak: the file and a deflate buffer of the bound.
std::size_t peakOf(const DeflateJob& job) {
  const auto size = static_cast<std::size_t>(job.entry->size);
  return size + size + size / 16 + 1024;
}

}  // namespace

DeflatePipeline::DeflatePipeline(unsigned workers, int level, std::size_t memoryBudget,
                                 ReadProgress& progress)
    : workers_(workers), level_(level), budget_(memoryBudget), progress_(progress) {}

DeflatePipeline::~DeflatePipeline() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  canStart_.notify_all();
  jobDone_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (libdeflate_compressor* compressor : compressors_) libdeflate_free_compressor(compressor);
}

std::size_t DeflatePipeline::add(const Entry& entry) {
  slots_.emplace_back();
  slots_.back().job.entry = &entry;
  return slots_.size() - 1;
}

bool DeflatePipeline::start() {
  // As many workers as the process can have, down to none: threads,
  // memory and descriptors may be short (ulimit -u, -v, -n), and the work
  // is then shared by fewer or done on the consumer's thread.
  const unsigned wanted = workers_ == 0 ? 1 : workers_;
  for (unsigned i = 0; i < wanted; ++i) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level_);
    if (compressor == nullptr) break;
    compressors_.push_back(compressor);
  }
  if (compressors_.empty()) return false;
  if (workers_ == 0 || slots_.empty()) return true;
  for (libdeflate_compressor* compressor : compressors_) {
    try {
      threads_.emplace_back(&DeflatePipeline::work, this, compressor);
    } catch (const std::exception&) {  // std::system_error: EAGAIN; or out of memory
      break;
    }
  }
  // The workers read the count under the lock.
  std::lock_guard<std::mutex> guard(lock_);
  workers_ = static_cast<unsigned>(threads_.size());
  return true;
}

void DeflatePipeline::await(std::size_t index) {
  Slot& slot = slots_[index];
  if (workers_ == 0) {
    if (slot.state == State::kWaiting) {
      runDeflateJob(slot.job, compressors_.front(), progress_);
      slot.state = State::kDone;
    }
    return;
  }
  std::unique_lock<std::mutex> guard(lock_);
  jobDone_.wait(guard, [&] { return slot.state == State::kDone || slot.state == State::kReleased; });
}

void DeflatePipeline::release(std::size_t index) {
  Slot& slot = slots_[index];
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (slot.state != State::kDone) return;
    slot.state = State::kReleased;
    if (index + 1 > nextToRelease_) nextToRelease_ = index + 1;
    reserved_ -= slot.reserved;
    slot.reserved = 0;
    slot.job.deflated.release();
  }
  canStart_.notify_one();
}

void DeflatePipeline::work(libdeflate_compressor* compressor) {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_ && nextToStart_ < slots_.size()) {
    // Jobs start in order, each once the budget has room for it.
    const std::size_t index = nextToStart_;
    const std::size_t need = peakOf(slots_[index].job);
    const std::size_t ahead = static_cast<std::size_t>(workers_) * kJobsAheadPerWorker;
    canStart_.wait(guard, [&] {
      return stopping_ || nextToStart_ != index ||
             (index < nextToRelease_ + ahead && (reserved_ == 0 || reserved_ + need <= budget_));
    });
    if (stopping_) break;
    if (nextToStart_ != index) continue;  // another worker took it
    ++nextToStart_;
    canStart_.notify_one();  // the next job may be startable at once
    Slot& slot = slots_[index];
    slot.state = State::kRunning;
    slot.reserved = need;
    reserved_ += need;
    guard.unlock();
    runDeflateJob(slot.job, compressor, progress_);
    guard.lock();
    // Only the deflated data stays until libzip has copied it.
    reserved_ -= slot.reserved;
    slot.reserved = slot.job.deflated.held();
    reserved_ += slot.reserved;
    slot.state = State::kDone;
    jobDone_.notify_all();
    canStart_.notify_one();  // less is reserved now
  }
}

}  // namespace dzip_writer
