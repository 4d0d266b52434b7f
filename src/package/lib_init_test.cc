#include <gtest/gtest.h>

#include "package/live_tokens.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

TEST(LibInitTest, CountsLiveTokensFromTheLibrarysOwnThree) {
  EXPECT_EQ(liveTokenCount(), 3);
  {
    LibInit first;
    EXPECT_EQ(liveTokenCount(), 4);
    LibInit second;
    second = first;  // assignment changes nothing
    EXPECT_EQ(liveTokenCount(), 5);
    const LibInit copy(first);  // a copy is counted and uncounted like any token
    EXPECT_EQ(liveTokenCount(), 6);
  }
  EXPECT_EQ(liveTokenCount(), 3);
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
