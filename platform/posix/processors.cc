/*
 * Counts the processors in the calling thread's affinity mask on Linux; elsewhere, or if that
 * fails, those online, and at least one.
 */
#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>
#endif
#include <unistd.h>

namespace vorn_platform {

unsigned usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace vorn_platform
