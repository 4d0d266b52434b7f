#include "entry_data/continued_deflate.h"

#include <cstdint>

#include "entry_data/deflate_blocks.h"

namespace dzip_writer {

std::size_t makeContinuable(unsigned char* data, std::size_t size) {
  FinalBlock last;
  if (size == 0 || !findFinalBlock(data, size, last)) return 0;
  data[last.headerBit / 8] &= static_cast<unsigned char>(~(1u << (last.headerBit % 8)));
  // The stored block's three header bits (all zero: not final, stored) go
  // after the last code, then zero bits up to the byte boundary, then LEN 0
  // and NLEN 0xFFFF. The free bits of the last byte are zero already.
  const unsigned freeBits = static_cast<unsigned>(size * 8 - last.endBit);
  std::size_t out = size;
  if (freeBits < 3) data[out++] = 0;
  data[out++] = 0x00;
  data[out++] = 0x00;
  data[out++] = 0xFF;
  data[out++] = 0xFF;
  return out;
}

}  // namespace dzip_writer
