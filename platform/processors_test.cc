// usableProcessors(): the affinity mask, not the machine.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#if !defined(_WIN32)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/processors.h"

namespace {

#if defined(__linux__)
TEST(ProcessorsTest, FollowTheAffinityMaskNotTheMachine) {
  // In a child, so the test process keeps its own mask: pinned to one
  // processor, then to two where the machine has them.
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(vorn_platform::usableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
  for (std::size_t want : {std::size_t{1}, std::size_t{2}}) {
    if (allowed.size() < want) continue;
    const pid_t child = ::fork();
    if (child == 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < want; ++i) CPU_SET(allowed[i], &some);
      if (::sched_setaffinity(0, sizeof some, &some) != 0) ::_exit(2);
      ::_exit(vorn_platform::usableProcessors() == want ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << want << " processor(s)";
  }
}
#endif

}  // namespace
