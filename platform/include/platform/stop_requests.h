// Requests to stop the process: SIGINT, SIGTERM and SIGHUP on POSIX;
// Ctrl-C, Ctrl-Break, and the console closing, the user logging off or the
// system shutting down on Windows. Handled on a thread of their own, never
// in a signal handler, so the handling may lock, allocate and write.
#ifndef VORN_PLATFORM_STOP_REQUESTS_H_
#define VORN_PLATFORM_STOP_REQUESTS_H_

namespace vorn_platform {

// Called for the first stop request: `number` is its signal number, `what`
// its name ("SIGTERM", "Ctrl-C").
using StopHandler = void (*)(int number, const char* what);

// Takes the stop requests over for the rest of the process's life: the
// first one calls `onStop` on a thread of its own, and then the process
// ends at once (no destructors, no atexit handlers) with the exit status
// 128 + the signal number. On Windows those numbers are SIGINT (2) for
// Ctrl-C, SIGBREAK (21) for Ctrl-Break and SIGTERM (15) for the rest.
//
// POSIX: call it before the process starts any other thread. It ignores
// SIGXFSZ, so that a write past the file size limit fails (EFBIG) and is
// reported as any failed write is. It blocks the
// three signals in the calling thread, so in every thread started from then
// on, and starts a thread that waits for them (sigwait()). Returns false
// with errno set when that thread cannot be started, and then the signals
// are left as they were.
bool takeStopRequests(StopHandler onStop);

// Ends the time in which a stop request stops the process: from the first
// call on, one that comes is not handled and the process runs to its own
// end. Returns at once, unless a stop request is being handled: then it
// never returns, and the process ends as that request says. A program calls
// it at the point from which it must run to its end (before it commits its
// work), and before it reports a failure of its own, so that the outcome it
// reports is the one that happened.
void holdOffStopRequests();

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_STOP_REQUESTS_H_
