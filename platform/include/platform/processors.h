// How many processors this process may run on.
#ifndef VORN_PLATFORM_PROCESSORS_H_
#define VORN_PLATFORM_PROCESSORS_H_

namespace vorn_platform {

// The processors in the process's affinity mask (what `taskset` or a
// container's CPU set leaves it), at least 1; where the system cannot say,
// the processors online.
unsigned usableProcessors();

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_PROCESSORS_H_
