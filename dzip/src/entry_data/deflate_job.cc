#include "entry_data/deflate_job.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "failure.h"
#include "platform/open_file.h"

namespace dzip_writer {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool readWhole(DeflateJob& job, LargeBuffer& data, ReadProgress& progress) {
  const Entry& entry = *job.entry;
  std::unique_ptr<std::FILE, CloseFile> file(vorn_platform::openFile(entry.source, "rb"));
  if (!file) {
    job.error = cannotReadReason(entry.source, std::generic_category().message(errno));
    return false;
  }
  if (!data.allocate(static_cast<std::size_t>(entry.size))) {
    job.error = "out of memory reading " + inQuotes(entry.source);
    return false;
  }
  std::size_t got = 0;
  while (got < data.size()) {
    const std::size_t chunk = std::fread(data.data() + got, 1, data.size() - got, file.get());
    if (chunk == 0) break;
    got += chunk;
    progress.bytesDone += chunk;
  }
  if (std::ferror(file.get())) {
    job.error = cannotReadReason(entry.source, std::generic_category().message(errno));
    return false;
  }
  if (got < data.size()) {
    job.error = cannotReadReason(entry.source, "the file shrank while it was being packed");
    return false;
  }
  unsigned char extra;
  if (std::fread(&extra, 1, 1, file.get()) == 1) {
    job.error = cannotReadReason(entry.source, "the file grew while it was being packed");
    return false;
  }
  return true;
}

}  // namespace

void runDeflateJob(DeflateJob& job, libdeflate_compressor* compressor, ReadProgress& progress) {
  LargeBuffer data;
  if (!readWhole(job, data, progress)) return;
  job.crc = libdeflate_crc32(0, data.data(), data.size());
  LargeBuffer out;
  if (!out.allocate(libdeflate_deflate_compress_bound(compressor, data.size()))) {
    job.error = "out of memory deflating " + inQuotes(job.entry->source);
    return;
  }
  const std::size_t size =
      libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) {  // cannot happen with a buffer of the bound's size
    job.error = "cannot deflate " + inQuotes(job.entry->source);
    return;
  }
  out.shrink(size);
  job.deflated = std::move(out);
  job.deflatedSize = size;
  ++progress.filesDone;
}

}  // namespace dzip_writer
