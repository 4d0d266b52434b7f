// Setting the process's time zone (TZ) for the length of a test: the local
// times the writer puts in the MS-DOS fields follow it.
#ifndef VORN_TESTS_SUPPORT_TIME_ZONE_OVERRIDE_H_
#define VORN_TESTS_SUPPORT_TIME_ZONE_OVERRIDE_H_

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/temporary_directory_override.h"

namespace vorn_testing {

inline void reloadTimeZone() {
#if defined(_WIN32)
  _tzset();
#else
  ::tzset();
#endif
}

// Sets TZ to `zone` (a POSIX TZ text: "UTC0", "ODD-0:00:01") until destroyed.
class TimeZoneOverride {
 public:
  explicit TimeZoneOverride(const std::string& zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setEnv("TZ", zone);
    reloadTimeZone();
  }
  TimeZoneOverride(const TimeZoneOverride&) = delete;
  TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;
  ~TimeZoneOverride() {
    if (had_)
      setEnv("TZ", old_);
    else
      unsetEnv("TZ");
    reloadTimeZone();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_TIME_ZONE_OVERRIDE_H_
