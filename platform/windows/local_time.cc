#include "platform/local_time.h"

#include <stdlib.h>
#include <time.h>

namespace vorn_platform {

bool useUtcAsLocalTime() {
  if (::_putenv_s("TZ", "UTC0") != 0) return false;
  ::_tzset();
  return true;
}

}  // namespace vorn_platform
