/*
 * Hands libzip data that a pipeline job has deflated beforehand. newDeflatedSource() ties one job
 * index to a libzip source, and libzip then drives callback() by commands. Open and stat both wait
 * for the job through ready(), reads copy its bytes out in order, and close releases the job to
 * the pipeline. The pipeline and the context are held by pointer, so both must outlive the source.
 */
#include "deflated_source.h"

#include <cstring>
#include <new>

#include "progress.h"

namespace dzip_writer {

namespace {

struct DeflatedSource {
  DeflatePipeline* pipeline = nullptr;
  std::size_t index = 0;
  ReadContext* context = nullptr;
  std::uint64_t offset = 0;
  zip_error_t error;
};

// Waits for the job; false (with the error set) when it failed.
bool ready(DeflatedSource& source) {
  source.pipeline->await(source.index);
  const DeflateJob& job = source.pipeline->job(source.index);
  if (job.error.empty()) return true;
  zip_error_set(&source.error, ZIP_ER_READ, 0);
  // libzip's error holds only a code, so the job's own text goes to the context.
  source.context->fail(job.error);
  return false;
}

zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  DeflatedSource& source = *static_cast<DeflatedSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.offset = 0;
      return ready(source) ? 0 : -1;
    case ZIP_SOURCE_READ: {
      const DeflateJob& job = source.pipeline->job(source.index);
      const std::uint64_t left = job.deflated.size() - source.offset;
      // With 100 deflated bytes and 64 asked for at a time, reads return 64, 36 and then 0, which
      // tells libzip the data has ended.
      const std::size_t count = static_cast<std::size_t>(length < left ? length : left);
      std::memcpy(data, job.deflated.data() + source.offset, count);
      source.offset += count;
      reportProgress(*source.context);
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      source.pipeline->release(source.index);
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
      if (stat == nullptr || !ready(source)) return -1;
      const DeflateJob& job = source.pipeline->job(source.index);
      zip_stat_init(stat);
      stat->size = job.entry->size;
      stat->comp_size = job.deflatedSize;
      stat->crc = job.crc;
      // Data declared as deflated, with its sizes and CRC, can be copied by libzip as it is
      // instead of being compressed again.
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->mtime = job.entry->mtime;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
      return 0;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source.error);
      delete &source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Seeking is not offered, so libzip can only read forward.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_source_t* newDeflatedSource(zip_t* archive, DeflatePipeline& pipeline, std::size_t index,
                                ReadContext& context) {
  DeflatedSource* source = new (std::nothrow) DeflatedSource;
  if (source == nullptr) return nullptr;
  source->pipeline = &pipeline;
  source->index = index;
  source->context = &context;
  zip_error_init(&source->error);
  zip_source_t* zipSource = zip_source_function(archive, callback, source);
  // libzip sends no free command for a source it could not create, so the state is released here.
  if (zipSource == nullptr) {
    zip_error_fini(&source->error);
    delete source;
  }
  return zipSource;
}

}  // namespace dzip_writer
