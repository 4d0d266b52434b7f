// Walks the blocks of a raw deflate stream without inflating it: each
// block's codes are read and skipped, nothing is written out and no
// distance is followed, which makes it several times faster than
// inflating. It checks the stream's structure (block headers, prefix codes,
// symbols in range, the end), not what it would inflate to.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATE_BLOCKS_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATE_BLOCKS_H_

#include <cstddef>
#include <cstdint>

namespace dzip_writer {

// Where the final block of the stream in `data` begins, counted in bits
// from the first (the least significant bit of data[0]), and where it ends.
struct FinalBlock {
  std::uint64_t headerBit = 0;
  std::uint64_t endBit = 0;
};

// Finds the final block of the deflate stream that begins at `data`. False
// when the `size` bytes do not hold a well-formed stream whose final block
// ends within the last byte (a stream cut short, or followed by more bytes).
// Thread-safe. Allocates its tables (about 130 KiB); false too when they
// cannot be had.
bool findFinalBlock(const unsigned char* data, std::size_t size, FinalBlock& found);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATE_BLOCKS_H_
