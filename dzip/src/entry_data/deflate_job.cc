#include "entry_data/deflate_job.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "entry_data/stored_or_deflated.h"
#include "failure.h"
#include "items/entry_file.h"
#include "platform/file_tree.h"

namespace dzip_writer {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool readWhole(DeflateJob& job, LargeBuffer& data, ReadProgress& progress) {
  const Entry& entry = *job.entry;
  std::string why;
  std::unique_ptr<std::FILE, CloseFile> file(openEntryFile(entry, why));
  if (!file) {
    job.lackedResources = isLackOfResources(errno);
    job.error = cannotReadReason(entry.source, why);
    return false;
  }
  if (!data.allocate(static_cast<std::size_t>(entry.size))) {
    job.lackedResources = true;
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
    job.error = cannotReadReason(entry.source, vorn_platform::errorText(errno));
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

void deflateJob(DeflateJob& job, libdeflate_compressor* compressor, ReadProgress& progress) {
  LargeBuffer data;
  if (!readWhole(job, data, progress)) return;
  job.crc = libdeflate_crc32(0, data.data(), data.size());
  LargeBuffer out;
  if (!out.allocate(libdeflate_deflate_compress_bound(compressor, data.size()))) {
    job.lackedResources = true;
    job.error = "out of memory deflating " + inQuotes(job.entry->source);
    return;
  }
  const std::size_t size =
      libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) {  // cannot happen with a buffer of the bound's size
    job.error = "cannot deflate " + inQuotes(job.entry->source);
    return;
  }
  if (storedRatherThanDeflated(data.size(), size)) {
    job.deflatedSize = data.size();
    job.deflated = std::move(data);
    job.stored = true;
  } else {
    out.shrink(size);
    job.deflated = std::move(out);
    job.deflatedSize = size;
  }
  ++progress.filesDone;
}

}  // namespace

void runDeflateJob(DeflateJob& job, libdeflate_compressor* compressor, ReadProgress& progress) noexcept {
  try {
    deflateJob(job, compressor, progress);
  } catch (const std::bad_alloc&) {  // even the reason's text could not be had
    job.lackedResources = true;
  }
}

}  // namespace dzip_writer
