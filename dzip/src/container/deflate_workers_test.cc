#include "container/deflate_workers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dzip_writer {
namespace {

TEST(DeflateWorkersTest, SmallFilesLeaveTheWriterAProcessorOnlyWhenTheWorkersWouldTakeThemAll) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const struct {
    unsigned asked, processors;
    std::uint64_t files, bytes;
    unsigned workers;
  } cases[] = {
      {0, 15, 50000, 200 * kMiB, 0},    // all work on the writing thread
      {15, 15, 50000, 200 * kMiB, 14},  // small files on every processor
      {32, 15, 50000, 200 * kMiB, 31},  // more than there are: one fewer still
      {8, 15, 50000, 200 * kMiB, 8},    // a processor is left over
      {14, 15, 50000, 200 * kMiB, 14},
      {2, 2, 1000, 4 * kMiB, 1},     // two processors: one worker, one writer
      {15, 15, 1, 3072 * kMiB, 15},  // one big file: the writer only copies it
      {15, 15, 300, 300 * 16 * kMiB, 15},
      {15, 15, 10, 10 * kMiB, 15},  // a piece's size on average
      {15, 15, 10, 10 * kMiB - 1, 14},
      {15, 15, 0, 0, 15},  // directories and links only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << " asked, " << c.processors << " processors, " << c.files
                                    << " files of " << c.bytes << " bytes");
    EXPECT_EQ(workersBesideWriter(c.asked, c.processors, c.files, c.bytes), c.workers);
  }
}

}  // namespace
}  // namespace dzip_writer
