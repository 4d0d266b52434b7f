// DeflatePipeline: deflates the in-memory entries of one dzip() call, either
// on the calling thread as libzip asks for each entry, or ahead of libzip on
// worker threads, within a fixed memory budget.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATE_PIPELINE_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATE_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "entry_data/deflate_job.h"
#include "entry_data/read_progress.h"

struct libdeflate_compressor;

namespace dzip_writer {

class DeflatePipeline {
 public:
  // `workers` 0 deflates on the thread that awaits a job; otherwise that
  // many threads deflate jobs in order, holding at most `memoryBudget` bytes
  // of file data and deflated data at once (one job may exceed it alone),
  // and running at most a few jobs per worker ahead of the consumer.
  DeflatePipeline(unsigned workers, int level, std::size_t memoryBudget, ReadProgress& progress);
  DeflatePipeline(const DeflatePipeline&) = delete;
  DeflatePipeline& operator=(const DeflatePipeline&) = delete;
  // Stops the workers; jobs not yet run are dropped.
  ~DeflatePipeline();

  // Adds a job for `entry`, which must outlive the pipeline, and returns its
  // index. REQUIRES: start() has not been called.
  std::size_t add(const Entry& entry);

  // The job's results. REQUIRES: await(index) has returned.
  const DeflateJob& job(std::size_t index) const { return slots_[index].job; }

  // Starts the workers: as many of those asked for as the process can have
  // (threads, and memory for their compressors), all work on the consumer's
  // thread when it can have none. Returns false when not even one compressor
  // could be made.
  bool start();

  // Returns once the job has run, running it here when no worker will.
  // Jobs must be awaited in the order they were added.
  void await(std::size_t index);

  // Frees the job's deflated data and its share of the budget.
  void release(std::size_t index);

 private:
  enum class State { kWaiting, kRunning, kDone, kReleased };
  struct Slot {
    DeflateJob job;
    State state = State::kWaiting;
    std::size_t reserved = 0;
  };

  void work(libdeflate_compressor* compressor);

  unsigned workers_;  // after start(), the threads running; changed under lock_
  const int level_;
  const std::size_t budget_;
  ReadProgress& progress_;
  std::deque<Slot> slots_;
  std::vector<libdeflate_compressor*> compressors_;
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable canStart_;  // workers: a job may start (one at a time)
  std::condition_variable jobDone_;   // the consumer: a job has run
  std::size_t nextToStart_ = 0;
  std::size_t nextToRelease_ = 0;  // jobs before it have been consumed
  std::size_t reserved_ = 0;
  bool stopping_ = false;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATE_PIPELINE_H_
