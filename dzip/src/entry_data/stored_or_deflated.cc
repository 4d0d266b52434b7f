#include "entry_data/stored_or_deflated.h"

#include <libdeflate.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "entry_data/deflate_level.h"
#include "items/entry_file.h"
#include "platform/file_stream.h"

namespace dzip_writer {

namespace {

constexpr std::uint64_t kSampleSize = 256u << 10;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct FreeCompressor {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

bool streamedFileIsStored(const Entry& entry, int level) {
  if (entry.status.size == 0) return false;
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
      libdeflate_alloc_compressor(libdeflateLevel(level)));
  return compressor && streamedFileIsStored(entry, compressor.get());
}

bool streamedFileIsStored(const Entry& entry, libdeflate_compressor* compressor) {
  const std::uint64_t sample = entry.status.size < kSampleSize ? entry.status.size : kSampleSize;
  if (sample == 0) return false;
  // Opened as every listed file is: no link followed, no FIFO waited on, and
  // still the file that was listed. A file that cannot be opened here is
  // deflated, and fails by name when its data is read.
  std::string why;
  std::unique_ptr<std::FILE, CloseFile> file(openEntryFile(entry, why));
  if (!file) return false;
  std::vector<unsigned char> in(static_cast<std::size_t>(sample));
  std::vector<unsigned char> out(libdeflate_deflate_compress_bound(compressor, in.size()));
  const std::uint64_t starts[] = {0, entry.status.size / 2 - sample / 2, entry.status.size - sample};
  std::uint64_t read = 0, deflated = 0;
  for (const std::uint64_t start : starts) {
    if (vorn_platform::seekFile(file.get(), static_cast<std::int64_t>(start), SEEK_SET) != 0) return false;
    if (std::fread(in.data(), 1, in.size(), file.get()) != in.size()) return false;
    read += in.size();
    deflated += libdeflate_deflate_compress(compressor, in.data(), in.size(), out.data(), out.size());
  }
  return storedRatherThanDeflated(read, deflated);
}

}  // namespace dzip_writer
