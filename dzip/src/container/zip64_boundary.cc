/*
 * Handles entries whose sizes meet 0xFFFFFFFF, the value that in a 32-bit ZIP size field means the
 * real size is in the ZIP64 extra field. It offers a test for such sizes, an order that puts
 * entries of exactly that size last, and a libzip source that wraps file data in deflate's stored
 * blocks. libzip drives that source through callback(): open, reads until the stream ends, a stat
 * that then includes the checksum, close and free.
 */
#include "container/zip64_boundary.h"

#include <zlib.h>

#include <new>

#include "libzip_source_state.h"

namespace dzip_writer {

namespace {

constexpr std::uint64_t kBoundary = 0xFFFFFFFFu;
constexpr std::uint64_t kAesOverhead = 16 + 2 + 10;  // AES-256 salt, password check, authentication code

struct UncompressedDeflate : LibzipSourceState {
  zip_source_t* file = nullptr;
  z_stream stream{};
  bool streamOpen = false;
  bool inputDone = false;
  bool streamDone = false;
  uLong crc = 0;
  unsigned char input[64 << 10];
};

// libzip asks this source for its error, not the wrapped one, so the codes are copied over.
zip_int64_t failFromFile(UncompressedDeflate& source) {
  const zip_error_t* error = zip_source_error(source.file);
  zip_error_set(&source.error, zip_error_code_zip(error), zip_error_code_system(error));
  return -1;
}

void endStream(UncompressedDeflate& source) {
  if (source.streamOpen) deflateEnd(&source.stream);
  source.streamOpen = false;
}

zip_int64_t open(UncompressedDeflate& source) {
  if (zip_source_open(source.file) < 0) return failFromFile(source);
  // Starting from a fresh state on each open lets the source be read again from the beginning
  // after a close.
  source.stream = z_stream{};
  // Negative window bits give raw deflate data without the zlib header and trailer, as ZIP entries
  // need. Level 0 copies the input into stored blocks, so the output is slightly larger than the
  // input.
  if (deflateInit2(&source.stream, Z_NO_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    zip_source_close(source.file);
    zip_error_set(&source.error, ZIP_ER_MEMORY, 0);
    return -1;
  }
  source.streamOpen = true;
  source.inputDone = source.streamDone = false;
  source.crc = crc32(0, Z_NULL, 0);
  return 0;
}

zip_int64_t read(UncompressedDeflate& source, void* data, zip_uint64_t length) {
  z_stream& stream = source.stream;
  stream.next_out = static_cast<Bytef*>(data);
  // zlib counts in uInt, so one call hands out at most 1 GiB; libzip accepts a short read and asks
  // again.
  stream.avail_out = static_cast<uInt>(length < (1u << 30) ? length : (1u << 30));
  const uInt wanted = stream.avail_out;
  while (stream.avail_out > 0 && !source.streamDone) {
    if (stream.avail_in == 0 && !source.inputDone) {
      const zip_int64_t got = zip_source_read(source.file, source.input, sizeof source.input);
      if (got < 0) return failFromFile(source);
      if (got == 0) source.inputDone = true;
      // The checksum covers the uncompressed bytes, as ZIP wants. At the end of the input got is 0
      // and the value stays the same.
      source.crc = crc32(source.crc, source.input, static_cast<uInt>(got));
      stream.next_in = source.input;
      stream.avail_in = static_cast<uInt>(got);
    }
    // Once the input has ended, Z_FINISH is repeated, over several reads if the output fills up,
    // until Z_STREAM_END.
    const int result = deflate(&stream, source.inputDone ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      source.streamDone = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      zip_error_set(&source.error, ZIP_ER_INTERNAL, 0);
      return -1;
    }
  }
  return static_cast<zip_int64_t>(wanted - stream.avail_out);
}

zip_int64_t stat(UncompressedDeflate& source, void* data, zip_uint64_t length) {
  zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
  if (st == nullptr) return -1;
  zip_stat_t file;
  if (zip_source_stat(source.file, &file) < 0) return failFromFile(source);
  zip_stat_init(st);
  // This is the uncompressed size; the compressed size is left unset, hence not marked valid.
  st->size = file.size;
  st->mtime = file.mtime;
  st->comp_method = ZIP_CM_DEFLATE;
  st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
  if (source.streamDone) {  // libzip asks again once it has read everything
    st->crc = static_cast<zip_uint32_t>(source.crc);
    st->valid |= ZIP_STAT_CRC;
  }
  return 0;
}

zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  UncompressedDeflate& source = *static_cast<UncompressedDeflate*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return open(source);
    case ZIP_SOURCE_READ:
      return read(source, data, length);
    case ZIP_SOURCE_CLOSE:
      endStream(source);
      zip_source_close(source.file);
      return 0;
    case ZIP_SOURCE_STAT:
      return stat(source, data, length);
    case ZIP_SOURCE_FREE:
      // Harmless after a close, because endStream() clears streamOpen and so ends the stream once.
      endStream(source);
      zip_source_free(source.file);
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

}  // namespace

// Two passes keep the given order within each group. The pointers refer into `entries`, which must
// outlive the result and not be resized.
std::vector<const Entry*> inZip64SafeOrder(const std::vector<Entry>& entries) {
  std::vector<const Entry*> order;
  order.reserve(entries.size());
  for (const Entry& entry : entries)
    if (entry.directory || entry.size != kBoundary) order.push_back(&entry);
  for (const Entry& entry : entries)
    if (!entry.directory && entry.size == kBoundary) order.push_back(&entry);
  return order;
}

// Encryption adds 28 bytes to stored data, so an encrypted stored file of 4294967267 bytes also
// meets the boundary. For deflated data only the uncompressed size is tested, as the compressed
// size is not known beforehand.
bool atZip64Boundary(std::uint64_t size, bool stored, bool encrypted) {
  return size == kBoundary || (stored && size + (encrypted ? kAesOverhead : 0) == kBoundary);
}

// Takes over `file` in every case: it is freed here on failure, and otherwise along with the
// returned source.
zip_source_t* newUncompressedDeflateSource(zip_t* archive, zip_source_t* file) {
  UncompressedDeflate* source = new (std::nothrow) UncompressedDeflate;
  if (source == nullptr) {
    zip_source_free(file);
    return nullptr;
  }
  source->file = file;
  zip_source_t* made = zip_source_function(archive, callback, source);
  if (made == nullptr) {
    zip_source_free(file);
    delete source;
  }
  return made;
}

}  // namespace dzip_writer
