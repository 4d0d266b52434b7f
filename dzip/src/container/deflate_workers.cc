#include "container/deflate_workers.h"

#include "entry_data/deflate_job.h"

namespace dzip_writer {

unsigned workersBesideWriter(unsigned asked, unsigned processors, std::uint64_t files, std::uint64_t bytes) {
  // Small: under the size of one piece of a big file, on average, which a
  // worker deflates in a few milliseconds while the writer copies it.
  const bool smallFiles = files > 0 && bytes / files < kPieceSize;
  return asked >= 2 && asked >= processors && smallFiles ? asked - 1 : asked;
}

}  // namespace dzip_writer
