#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>

#include "stop_handling.h"

namespace vorn_platform {

namespace {

const char* nameOf(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}

}  // namespace

namespace detail {

void endProcess(int status) { ::_exit(status); }

}  // namespace detail

bool takeStopRequests(StopHandler onStop) {
  detail::setStopHandler(onStop);
  // A write past the file size limit (ulimit -f) then fails with EFBIG and
  // is reported, and cleaned up after, as any other failed write, rather
  // than end the process with its working files left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigset_t before;
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &stops, &before)) {
    errno = error;
    return false;
  }
  try {
    std::thread([stops] {
      for (;;) {
        int number = 0;
        if (::sigwait(&stops, &number) == 0) detail::handleStopRequest(number, nameOf(number));
      }
    }).detach();
  } catch (const std::exception&) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = EAGAIN;
    return false;
  }
  return true;
}

}  // namespace vorn_platform
