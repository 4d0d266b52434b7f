/*
 * Runs the worker-count rule over one table of calls, from tiny files to a single big one. A
 * helper turns a file count and a total size into the work, and each row states the count
 * expected, either the number asked for or one fewer.
 */
#include "container/deflate_workers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dzip_writer {
namespace {

CallWork files(std::uint64_t count, std::uint64_t bytes, int level = 5, bool encrypted = false) {
  CallWork work;
  work.entries = count + count / 200;  // and their folders
  work.files = count;
  work.bytes = bytes;
  work.level = level;
  work.encrypted = encrypted;
  return work;
}

// The trees the benchmark measures these choices on.
TEST(DeflateWorkersTest, TheWriterKeepsAProcessorOnlyWhereItsEntriesWouldTakeOneWhole) {
  // At level 5 the writer costs 50,250 * 4,000 = 201 million and the workers 500 + 2,067 = 2,567
  // million. Times 15 processors the writer's 3,015 million is larger, so one worker goes; times 8
  // it is 1,608 million and all stay.
  const CallWork small = files(50000, 206700000);  // 0.1 to 8 KB
  const CallWork tiny = files(100000, 3300000);
  const struct {
    const char* what;
    unsigned asked, processors;
    CallWork work;
    unsigned workers;
  } cases[] = {
      {"small files, no workers", 0, 15, small, 0},
      {"small files on every processor", 15, 15, small, 14},
      {"more than there are", 32, 15, small, 31},
      {"a processor left over", 8, 15, small, 8},
      {"fewer processors: the workers' share is larger", 8, 8, small, 8},
      {"with a password", 15, 15, files(50000, 206700000, 5, true), 15},
      {"at level 9", 15, 15, files(50000, 206700000, 9), 15},
      {"tiny files on 2 processors", 2, 2, tiny, 2},
      {"tiny files on 4 processors", 4, 4, tiny, 3},
      {"20,000 files of 6 KB on 2 processors", 2, 2, files(20000, 124000000), 2},
      {"a release tree", 15, 15, files(15089, 541000000), 15},
      {"one big file", 15, 15, files(1, 3u << 30), 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(workersBesideWriter(c.asked, c.processors, c.work), c.workers);
  }
}

}  // namespace
}  // namespace dzip_writer
