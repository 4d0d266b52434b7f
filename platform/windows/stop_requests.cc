/*
 * Turns console control events into stop requests: once takeStopRequests() has registered
 * onConsoleEvent(), each handled event goes to handleStopRequest() with a signal number and a
 * phrase naming its cause.
 */
#include <signal.h>
#include <windows.h>

#include <cerrno>

#include "stop_handling.h"

namespace vorn_platform {

namespace {

// Windows calls it on a thread of its own.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      detail::handleStopRequest(SIGINT, "Ctrl-C");
    case CTRL_BREAK_EVENT:
      detail::handleStopRequest(SIGBREAK, "Ctrl-Break");
    case CTRL_CLOSE_EVENT:
      detail::handleStopRequest(SIGTERM, "the console closing");
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      detail::handleStopRequest(SIGTERM, "the session ending");
    default:
      return FALSE;
  }
}

}  // namespace

namespace detail {

void endProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace detail

bool takeStopRequests(StopHandler onStop) {
  // Stored before registering, since an event may arrive on another thread at once; it stays
  // stored if registering fails.
  detail::setStopHandler(onStop);
  if (SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0) return true;
  errno = EINVAL;
  return false;
}

}  // namespace vorn_platform
