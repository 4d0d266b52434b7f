// DeflateJob: one file read whole into memory and deflated there, on
// whichever thread runs it.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATE_JOB_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATE_JOB_H_

#include <cstdint>
#include <string>
#include "entry_data/large_buffer.h"
#include "entry_data/read_progress.h"
#include "items/entry.h"

struct libdeflate_compressor;

namespace dzip_writer {

// Files up to this size are deflated in memory; larger ones are streamed
// through libzip's own compression, so memory never grows with file size.
constexpr std::uint64_t kInMemoryDeflateLimit = 8u << 20;

struct DeflateJob {
  const Entry* entry = nullptr;
  // Results, valid once the job has run:
  LargeBuffer deflated;            // raw deflate data (the file's bytes when `stored`); freed once consumed
  std::uint64_t deflatedSize = 0;  // kept after `deflated` is freed
  bool stored = false;             // deflate did not make it smaller: kept as it is
  std::uint32_t crc = 0;
  std::string error;             // "cannot read 'path': reason", or ""
  bool lackedResources = false;  // memory or descriptors ran out (`error` may then be "")

  bool failed() const { return !error.empty() || lackedResources; }
};

// Reads exactly entry->size bytes (failing, by name, when the file changed
// size since it was resolved) and deflates them with `compressor`, keeping
// them as they are when that does not make them smaller. Adds what it read
// to the progress counts. Throws nothing, as it runs on worker threads too:
// a failure is left in the job.
void runDeflateJob(DeflateJob& job, libdeflate_compressor* compressor, ReadProgress& progress) noexcept;

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATE_JOB_H_
