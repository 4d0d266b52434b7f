#include "entry_data/deflated_source.h"

#include <cstring>
#include <new>

#include "container/libzip_source_state.h"
#include "entry_data/entry_reports.h"
#include "failure.h"
#include "process_settings.h"

namespace dzip_writer {

namespace {

struct DeflatedSource : LibzipSourceState {
  zip_t* archive = nullptr;
  zip_uint64_t entryIndex = 0;
  DeflatePipeline* pipeline = nullptr;
  std::size_t index = 0;
  ReadProgress* progress = nullptr;
  std::uint64_t offset = 0;
  bool complete = false;  // every byte handed over
};

// Waits for the job; false (with the error set) when it failed.
bool ready(DeflatedSource& source) {
  source.pipeline->await(source.index);
  const DeflateJob& job = source.pipeline->job(source.index);
  if (!job.failed()) return true;
  zip_error_set(&source.error, job.lackedResources ? ZIP_ER_MEMORY : ZIP_ER_READ, 0);
  source.progress->fail(
      job.error.empty() ? "out of memory reading " + inQuotes(job.entry->source) : job.error,
      job.lackedResources);
  return false;
}

zip_int64_t answer(DeflatedSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.offset = 0;
      source.complete = false;
      if (!ready(source)) return -1;
      if (source.progress->reports != nullptr)
        source.progress->reports->dataOpened(*source.pipeline->job(source.index).entry);
      return 0;
    case ZIP_SOURCE_READ: {
      const DeflateJob& job = source.pipeline->job(source.index);
      const std::uint64_t left = job.deflated.size() - source.offset;
      const std::size_t count = static_cast<std::size_t>(length < left ? length : left);
      if (count > 0) std::memcpy(data, job.deflated.data() + source.offset, count);
      source.offset += count;
      if (count == 0) source.complete = true;
      reportProgress(*source.progress);
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      if (source.complete && source.progress->reports != nullptr)
        source.progress->reports->dataWritten(*source.pipeline->job(source.index).entry);
      source.pipeline->release(source.index);
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
      if (stat == nullptr || !ready(source)) return -1;
      const DeflateJob& job = source.pipeline->job(source.index);
      // Data kept as it is must be stored, not deflated by libzip: the
      // method is known only now, when libzip asks, and libzip reads the
      // entry's method right after asking (if it read it before, it would
      // deflate the data itself: a valid entry, only not stored).
      if (job.stored && zip_set_file_compression(source.archive, source.entryIndex, ZIP_CM_STORE, 0) != 0) {
        zip_error_set(&source.error, ZIP_ER_INTERNAL, 0);
        return -1;
      }
      if (job.stored && source.progress->reports != nullptr)
        source.progress->reports->setMethod(*job.entry, ZIP_CM_STORE);
      zip_stat_init(stat);
      stat->size = job.entry->size;
      stat->comp_size = job.deflatedSize;
      stat->crc = job.crc;
      stat->comp_method = job.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
      stat->mtime = job.entry->mtime;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
      return 0;
    }
    case ZIP_SOURCE_FREE:
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

}  // namespace

zip_source_t* newDeflatedSource(zip_t* archive, zip_uint64_t entryIndex, DeflatePipeline& pipeline,
                                std::size_t index, ReadProgress& progress) {
  DeflatedSource* source = new (std::nothrow) DeflatedSource;
  if (source != nullptr) {
    source->archive = archive;
    source->entryIndex = entryIndex;
    source->pipeline = &pipeline;
    source->index = index;
    source->progress = &progress;
  }
  return newStateSource(archive, guardedCallback<DeflatedSource, answer>, source);
}

}  // namespace dzip_writer
