// Pages mapped, written, and given back from the tail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "platform/pages.h"
#include "platform_test_fixture.h"

namespace {

using vorn_platform_testing::PlatformTest;

TEST_F(PlatformTest, PagesAreWritableAndTheTailGoesBackAlone) {
  const std::size_t page = vorn_platform::pageSize();
  ASSERT_GT(page, 0u);
  // A power of two has a single bit set: 4096 & 4095 is 0.
  ASSERT_EQ(page & (page - 1), 0u);
  auto* memory = static_cast<unsigned char*>(vorn_platform::mapPages(4 * page));
  ASSERT_NE(memory, nullptr);
  for (std::size_t i = 0; i < 4 * page; ++i) memory[i] = static_cast<unsigned char>(i);
  // Giving the tail back may be declined. The mapping is then still whole, so its last byte must
  // be readable and all four pages have to be unmapped; after a success only the first page is
  // left to unmap.
  if (vorn_platform::unmapTail(memory, 4 * page, page)) {
#if !defined(_WIN32)
    // msync() fails with ENOMEM on a range that is no longer mapped.
    EXPECT_EQ(::msync(memory, page, MS_ASYNC), 0);
    errno = 0;
    EXPECT_NE(::msync(memory + page, page, MS_ASYNC), 0);
    EXPECT_EQ(errno, ENOMEM);
#endif
    // The byte written there was its index cut to 8 bits: 255 for a page of 4096.
    EXPECT_EQ(memory[page - 1], static_cast<unsigned char>(page - 1));
    vorn_platform::unmapPages(memory, page);
  } else {
    EXPECT_EQ(memory[4 * page - 1], static_cast<unsigned char>(4 * page - 1));
    vorn_platform::unmapPages(memory, 4 * page);
  }
}

}  // namespace
