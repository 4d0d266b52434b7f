// Tests that need what a POSIX process has and a Windows program (run under
// Wine here) has not: permission bits, users and groups, symbolic links and
// FIFOs, fork() and signals, resource limits, names Windows forbids, a
// pseudo-terminal. They are built on Windows too and skip there, each
// saying why, so that the list of what is left out there is the tests'
// own. A body that calls POSIX functions is compiled only for POSIX, after
// the skip.
#ifndef VORN_TESTS_SUPPORT_POSIX_ONLY_H_
#define VORN_TESTS_SUPPORT_POSIX_ONLY_H_

#include <gtest/gtest.h>

namespace vorn_testing {

// Whether this test program is a Windows program.
#if defined(_WIN32)
inline constexpr bool kWindowsProgram = true;
#else
inline constexpr bool kWindowsProgram = false;
#endif

}  // namespace vorn_testing

// The first statement of a test that cannot run as a Windows program: there
// it ends the test as skipped, with `reason` (a text) as the message.
#define VORN_SKIP_ON_WINDOWS(reason)                              \
  do {                                                            \
    if (vorn_testing::kWindowsProgram) GTEST_SKIP() << "" reason; \
  } while (false)

#endif  // VORN_TESTS_SUPPORT_POSIX_ONLY_H_
