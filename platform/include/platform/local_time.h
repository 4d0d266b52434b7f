// The time zone the C library's local time is taken in, for this process.
#ifndef VORN_PLATFORM_LOCAL_TIME_H_
#define VORN_PLATFORM_LOCAL_TIME_H_

namespace vorn_platform {

// Makes local time UTC for the rest of the process (TZ=UTC0), so that times
// converted to local time, as ZIP's DOS times are, come out the same in
// every time zone. False when the environment cannot be changed.
bool useUtcAsLocalTime();

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_LOCAL_TIME_H_
