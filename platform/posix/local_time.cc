#include "platform/local_time.h"

#include <stdlib.h>
#include <time.h>

namespace vorn_platform {

bool useUtcAsLocalTime() {
  if (::setenv("TZ", "UTC0", 1) != 0) return false;
  ::tzset();  // localtime_r() need not read TZ again by itself
  return true;
}

}  // namespace vorn_platform
