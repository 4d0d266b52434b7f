// What takeStopRequests() needs from each system, and what each system's
// part calls for a stop request. Private to the platform layer.
#ifndef VORN_PLATFORM_STOP_HANDLING_H_
#define VORN_PLATFORM_STOP_HANDLING_H_

#include "platform/stop_requests.h"

namespace vorn_platform {
namespace detail {

// Remembers the handler; set before any request can come.
void setStopHandler(StopHandler onStop);

// Handles a stop request, on the thread the system delivers it on: waits
// for the gate (forever, once holdOffStopRequests() has taken it), calls
// the handler and ends the process. Never returns.
[[noreturn]] void handleStopRequest(int number, const char* what);

// Ends the process at once with `status`.
[[noreturn]] void endProcess(int status);

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_STOP_HANDLING_H_
