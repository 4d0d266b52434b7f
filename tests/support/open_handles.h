// How many files and other kernel objects the process has open: descriptors
// on Linux (/proc/self/fd), handles on Windows.
#ifndef VORN_TESTS_SUPPORT_OPEN_HANDLES_H_
#define VORN_TESTS_SUPPORT_OPEN_HANDLES_H_

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <filesystem>
#endif

namespace vorn_testing {

inline std::size_t openHandles() {
#if defined(_WIN32)
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
#else
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
#endif
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_OPEN_HANDLES_H_
