#include "entry_data/continued_deflate.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace dzip_writer {

namespace {

struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

}  // namespace

std::size_t makeContinuable(unsigned char* data, std::size_t size) {
  if (size == 0 || size > UINT_MAX) return 0;
  Inflater inflater;
  if (!inflater.ready) return 0;
  z_stream& stream = inflater.stream;
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(size);
  constexpr std::size_t kScratch = 64 << 10;
  std::unique_ptr<unsigned char[]> scratch(new unsigned char[kScratch]);

  // With Z_BLOCK, inflate() returns at the end of each block with
  // data_type holding the unused bits of the last byte it took (low three
  // bits), 64 when that block was the final one, 128 at a block boundary.
  std::uint64_t lastHeaderBit = 0;  // where the block being inflated began
  std::uint64_t endBit = 0;         // just past the final block
  bool ended = false;
  for (;;) {
    stream.next_out = scratch.get();
    stream.avail_out = static_cast<uInt>(kScratch);
    const int result = inflate(&stream, Z_BLOCK);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) return 0;
    if ((stream.data_type & 128) == 0) {
      if (stream.avail_in == 0 && stream.avail_out != 0) return 0;  // cut short
      continue;
    }
    const std::uint64_t at = (size - stream.avail_in) * std::uint64_t{8} - (stream.data_type & 7);
    if (stream.data_type & 64) {
      endBit = at;
      ended = true;
    } else {
      lastHeaderBit = at;
    }
  }
  if (!ended || stream.avail_in != 0 || (endBit + 7) / 8 != size) return 0;

  data[lastHeaderBit / 8] &= static_cast<unsigned char>(~(1u << (lastHeaderBit % 8)));
  // The stored block's three header bits (all zero: not final, stored) go
  // after the last code, then zero bits up to the byte boundary, then LEN 0
  // and NLEN 0xFFFF. The free bits of the last byte are zero already.
  const unsigned freeBits = static_cast<unsigned>(size * 8 - endBit);
  std::size_t out = size;
  if (freeBits < 3) data[out++] = 0;
  data[out++] = 0x00;
  data[out++] = 0x00;
  data[out++] = 0xFF;
  data[out++] = 0xFF;
  return out;
}

}  // namespace dzip_writer
