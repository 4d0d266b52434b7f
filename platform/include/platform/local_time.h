// Local time: from an instant and back, for every 64-bit count of seconds
// (past 2038 also where time_t has 32 bits), and the time zone it is taken in.
#ifndef VORN_PLATFORM_LOCAL_TIME_H_
#define VORN_PLATFORM_LOCAL_TIME_H_

#include <cstdint>
#include <ctime>

namespace vorn_platform {

// The local time of `seconds` since 1970-01-01 00:00:00 UTC in the process's
// time zone, as localtime_r() gives it. Safe to call from several threads.
// False when the C library cannot convert it.
bool localTimeOf(std::int64_t seconds, std::tm& local);

// The instant of the local time `local` (its tm_isdst taken as mktime()
// takes it; -1 lets the time zone decide). False when there is none.
bool instantOfLocalTime(const std::tm& local, std::int64_t& seconds);

// Makes local time UTC for the rest of the process (TZ=UTC0), so that times
// converted to local time, as ZIP's DOS times are, come out the same in
// every time zone. False when the environment cannot be changed.
bool useUtcAsLocalTime();

// Names the process's time zone once where TZ is unset: as ":/etc/localtime"
// on POSIX, the zone the C library takes then, so that it stops looking at
// that file again at every mktime() (libzip makes one for each entry of an
// archive it opens). Nothing on Windows. For programs: a library must not
// change its caller's environment. False when the environment cannot be
// changed.
bool holdLocalTimeZone();

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_LOCAL_TIME_H_
