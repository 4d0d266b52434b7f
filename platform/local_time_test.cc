// Local time both ways past 2038, and UTC made the local time.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "platform/local_time.h"
#include "platform_test_fixture.h"
#include "support/time_zone_override.h"

namespace {

using vorn_platform_testing::PlatformTest;

TEST_F(PlatformTest, LocalTimeGoesBothWaysPast2038) {
  // 2147483648 is 2^31, the first second a signed 32-bit time cannot hold. The way there and back
  // is checked in whatever zone the machine has.
  for (const std::int64_t seconds :
       {std::int64_t{86400}, std::int64_t{981173107}, std::int64_t{2147483648}, std::int64_t{4116038950}}) {
    std::tm local{};
    ASSERT_TRUE(vorn_platform::localTimeOf(seconds, local)) << seconds;
    std::int64_t back = 0;
    ASSERT_TRUE(vorn_platform::instantOfLocalTime(local, back)) << seconds;
    EXPECT_EQ(back, seconds);
  }
  // With UTC as the zone the fields have fixed values: tm_year counts from 1900, so 200 is 2100,
  // and tm_mon from 0, so 5 is June.
  const vorn_testing::TimeZoneOverride zone("UTC0");
  std::tm local{};
  ASSERT_TRUE(vorn_platform::localTimeOf(4116038950, local));  // 2100-06-07 08:09:10 UTC
  EXPECT_EQ(local.tm_year, 200);
  EXPECT_EQ(local.tm_mon, 5);
  EXPECT_EQ(local.tm_mday, 7);
  EXPECT_EQ(local.tm_hour, 8);
  EXPECT_EQ(local.tm_min, 9);
  EXPECT_EQ(local.tm_sec, 10);
}

TEST(LocalTimeTest, LocalTimeIsUtcAfterwards) {
  ASSERT_TRUE(vorn_platform::useUtcAsLocalTime());
  const std::time_t when = 946782245;  // 2000-01-02 03:04:05 UTC
  // Asks the C library itself, so the change has to reach it and not just the platform's own
  // functions.
  const std::tm* local = std::localtime(&when);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->tm_year, 100);
  EXPECT_EQ(local->tm_mday, 2);
  EXPECT_EQ(local->tm_hour, 3);
  EXPECT_EQ(local->tm_min, 4);
}

}  // namespace
