#include "platform/stop_requests.h"

#include <mutex>

#include "stop_handling.h"

namespace vorn_platform {

namespace {

// Taken for good by whichever comes first: a stop request being handled, or
// holdOffStopRequests(). Never destroyed, as it stays locked to the end.
std::mutex& gate() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

StopHandler handler = nullptr;

}  // namespace

namespace detail {

void setStopHandler(StopHandler onStop) { handler = onStop; }

void handleStopRequest(int number, const char* what) {
  gate().lock();
  if (handler != nullptr) handler(number, what);
  endProcess(128 + number);
}

}  // namespace detail

void holdOffStopRequests() {
  static std::once_flag once;
  std::call_once(once, [] { gate().lock(); });
}

}  // namespace vorn_platform
