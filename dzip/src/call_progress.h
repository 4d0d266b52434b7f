// CallProgress: one call's watch over itself, on the thread running it.
// Asked at the points where the call can stop (each entry listed, each
// stretch libzip copies, each wait for a worker), it tells the hook the
// caller gave dzip_call() how far the call has come: as the call starts, as
// the counts of a write begin (with their totals), and then whenever 25 ms
// have passed since it last did. It says that the call is to stop once the
// hook returned non-zero or dzip_shutdown() was called. Counts it tells
// never go back, whatever an attempt of the write starts from. Not
// copyable; used on the calling thread only, but for stopEveryCall(),
// which any thread may call.
#ifndef DZIP_SRC_CALL_PROGRESS_H_
#define DZIP_SRC_CALL_PROGRESS_H_

#include <chrono>
#include <cstdint>

#include "dzip/dzip.h"
#include "failure.h"

namespace dzip_writer {

class ReadProgress;

class CallProgress {
 public:
  // Without a hook the call stops only on dzip_shutdown().
  CallProgress(dzip_call_progress_fn fn = nullptr, void* context = nullptr) : fn_(fn), context_(context) {}
  CallProgress(const CallProgress&) = delete;
  CallProgress& operator=(const CallProgress&) = delete;

  // Where the counts come from while the archive is written (the attempt's
  // reads), with the number of entries the call adds; null once no attempt
  // runs. Until then the counts and totals are 0.
  void follow(const ReadProgress* reads, std::uint64_t entriesTotal);

  bool hasHook() const { return fn_ != nullptr; }

  // Whether the call is to stop, telling the hook first when that is due.
  bool stopping();
  // Whether it was found to stop: then stopFailure() says why.
  bool stopped() const { return stopped_ != Stop::kNo; }
  // DZIP_E_CANCELLED for the hook's stop, DZIP_E_WRITE for the shutdown's.
  Failure stopFailure() const;

 private:
  enum class Stop { kNo, kCancelled, kShutDown };
  void report();

  const dzip_call_progress_fn fn_;
  void* const context_;
  const ReadProgress* reads_ = nullptr;
  std::uint64_t entriesTotal_ = 0;
  dzip_call_progress told_{};  // the highest counts told so far
  bool toldOnce_ = false;
  std::chrono::steady_clock::time_point lastTold_;
  Stop stopped_ = Stop::kNo;
};

// Makes every running call and every later one stop (dzip_shutdown()).
void stopEveryCall();

}  // namespace dzip_writer

#endif  // DZIP_SRC_CALL_PROGRESS_H_
