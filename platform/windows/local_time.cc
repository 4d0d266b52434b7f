#include "platform/local_time.h"

#include <stdlib.h>
#include <time.h>

namespace vorn_platform {

// The 64-bit forms: time_t has 32 bits in a 32-bit build.
bool localTimeOf(std::int64_t seconds, std::tm& local) {
  const __time64_t time = seconds;
  return ::_localtime64_s(&local, &time) == 0;
}

bool instantOfLocalTime(const std::tm& local, std::int64_t& seconds) {
  std::tm copy = local;
  const __time64_t time = ::_mktime64(&copy);
  if (time == -1) return false;  // the C runtime has no times before 1970
  seconds = time;
  return true;
}

bool holdLocalTimeZone() { return true; }

bool useUtcAsLocalTime() {
  if (::_putenv_s("TZ", "UTC0") != 0) return false;
  ::_tzset();
  return true;
}

}  // namespace vorn_platform
