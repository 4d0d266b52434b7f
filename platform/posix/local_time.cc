// 64-bit time_t in this file also where it has 32 bits by default (glibc on
// i686); no time_t crosses its interface.
#define _TIME_BITS 64

#include "platform/local_time.h"

#include <stdlib.h>
#include <time.h>

namespace vorn_platform {

bool localTimeOf(std::int64_t seconds, std::tm& local) {
  const auto time = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(time) != seconds) return false;
  return ::localtime_r(&time, &local) != nullptr;
}

bool instantOfLocalTime(const std::tm& local, std::int64_t& seconds) {
  std::tm copy = local;
  const std::time_t time = std::mktime(&copy);
  if (time == static_cast<std::time_t>(-1)) {
    // Also the valid answer for one second before 1970.
    std::tm check{};
    if (!localTimeOf(-1, check) || check.tm_year != local.tm_year || check.tm_mon != local.tm_mon ||
        check.tm_mday != local.tm_mday || check.tm_hour != local.tm_hour || check.tm_min != local.tm_min ||
        check.tm_sec != local.tm_sec)
      return false;
  }
  seconds = static_cast<std::int64_t>(time);
  return true;
}

bool holdLocalTimeZone() {
  if (::getenv("TZ") == nullptr && ::setenv("TZ", ":/etc/localtime", 0) != 0) return false;
  ::tzset();
  return true;
}

bool useUtcAsLocalTime() {
  if (::setenv("TZ", "UTC0", 1) != 0) return false;
  ::tzset();  // localtime_r() need not read TZ again by itself
  return true;
}

}  // namespace vorn_platform
