#include "container/deflate_workers.h"

namespace dzip_writer {

namespace {

// What each part costs one processor, in nanoseconds, as measured on one
// thread and in the time the writing thread ran beside 14 workers (an AMD
// EPYC; only their proportions matter here). The writing thread, per
// entry: its part of the walk, naming and adding it, and copying its data
// in the archive.
constexpr std::uint64_t kWriterPerEntry = 4000;
// A worker, per file: opening, reading and closing it, and its job.
constexpr std::uint64_t kWorkerPerFile = 10000;
// A worker with a password, per file: deriving the file's keys.
constexpr std::uint64_t kKeysPerFile = 300000;

// A worker, per byte of file data: deflating it at `level` (libdeflate's
// level for 9 is its slowest), and encrypting and authenticating it.
std::uint64_t perByte(int level, bool encrypted) {
  static constexpr std::uint64_t kDeflate[] = {1, 5, 6, 8, 9, 10, 11, 11, 12, 70};
  const std::uint64_t deflate = level >= 0 && level <= 9 ? kDeflate[level] : kDeflate[9];
  return deflate + (encrypted ? 3 : 0);
}

}  // namespace

unsigned workersBesideWriter(unsigned asked, unsigned processors, const CallWork& work) {
  if (asked < 2 || asked < processors) return asked;
  const std::uint64_t writer = work.entries * kWriterPerEntry;
  const std::uint64_t workers = work.files * (kWorkerPerFile + (work.encrypted ? kKeysPerFile : 0)) +
                                work.bytes * perByte(work.level, work.encrypted);
  // The writer's work against one processor's share of the workers'.
  return writer * processors >= workers ? asked - 1 : asked;
}

}  // namespace dzip_writer
