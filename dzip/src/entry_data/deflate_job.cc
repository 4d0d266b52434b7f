#include "entry_data/deflate_job.h"

#include <libdeflate.h>

#include <utility>

#include "entry_data/continued_deflate.h"
#include "entry_data/winzip_aes.h"
#include "failure.h"

namespace dzip_writer {

namespace {

// libdeflate's bound for `size` bytes, for any compressor.
std::size_t deflateBound(std::size_t size) { return libdeflate_deflate_compress_bound(nullptr, size); }

// Deflates `in` into `out` after `before` bytes of room, leaving `after`
// bytes of room behind it; returns the deflated size (0 on failure).
std::size_t deflateInto(libdeflate_compressor* compressor, const LargeBuffer& in, LargeBuffer& out,
                        std::size_t before, std::size_t after) {
  const std::size_t bound = deflateBound(in.size());
  if (!out.allocate(before + bound + after)) return 0;
  return libdeflate_deflate_compress(compressor, in.data(), in.size(), out.data() + before, bound);
}

bool encryptInPlace(const vorn_platform::Pbkdf2HmacSha1& password, LargeBuffer& out, std::size_t deflated,
                    const std::string& source, std::string& error) {
  WinZipAesEncryptor aes;
  if (!aes.begin(password, out.data()) || !aes.encrypt(out.data() + kAesHeaderLength, deflated) ||
      !aes.finish(out.data() + kAesHeaderLength + deflated)) {
    error = "cannot encrypt " + inQuotes(source) + ": the system's cryptography failed";
    return false;
  }
  return true;
}

}  // namespace

std::size_t wholePeak(const Entry& entry) {
  const auto size = static_cast<std::size_t>(entry.size);
  return size + deflateBound(size) + kAesOverhead;
}

std::size_t piecePeak(std::size_t length) { return length + deflateBound(length) + kContinuationBytes; }

bool deflateWhole(const Entry& entry, libdeflate_compressor* compressor,
                  const vorn_platform::Pbkdf2HmacSha1* password, ReadProgress& progress, DeflatedData& out,
                  std::string& error) {
  LargeBuffer in;
  if (!readEntryWhole(entry, in, progress, error)) return false;
  out.crc = libdeflate_crc32(0, in.data(), in.size());
  const std::size_t before = password != nullptr ? kAesHeaderLength : 0;
  const std::size_t after = password != nullptr ? kAesCodeLength : 0;
  const std::size_t deflated = deflateInto(compressor, in, out.data, before, after);
  if (deflated == 0) {  // cannot happen with a buffer of the bound's size
    error = "out of memory deflating " + inQuotes(entry.source);
    return false;
  }
  in.release();
  if (password != nullptr && !encryptInPlace(*password, out.data, deflated, entry.source, error))
    return false;
  out.data.shrink(before + deflated + after);
  ++progress.filesDone;
  return true;
}

bool deflatePiece(EntryPieceReader& reader, std::uint64_t offset, std::size_t length, bool last,
                  libdeflate_compressor* compressor, ReadProgress& progress, DeflatedData& out,
                  std::string& error) {
  LargeBuffer in;
  if (!in.allocate(length)) {
    error = "out of memory reading " + inQuotes(reader.entry().source);
    return false;
  }
  if (!reader.read(offset, in.data(), length, last, progress, error)) return false;
  out.crc = libdeflate_crc32(0, in.data(), in.size());
  std::size_t size = deflateInto(compressor, in, out.data, 0, kContinuationBytes);
  in.release();
  if (size != 0 && !last) size = makeContinuable(out.data.data(), size);
  if (size == 0) {
    error = "cannot deflate " + inQuotes(reader.entry().source);
    return false;
  }
  out.data.shrink(size);
  return true;
}

}  // namespace dzip_writer
