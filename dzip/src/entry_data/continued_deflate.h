// A big file's deflate stream made of pieces deflated apart, on different
// threads. libdeflate deflates a whole buffer and always ends its stream
// with a final block; a piece that another follows instead has that block's
// final flag cleared and an empty stored block appended, which brings the
// stream to a byte boundary (what zlib's full flush ends a piece with).
// Each piece starts with no history, so a match never reaches into the piece
// before it; in pieces of a megabyte that costs 0.1-0.4% against the file
// deflated whole (measured on headers, text and binaries). Starting each
// piece with the 32 KiB before it as its dictionary would win that back,
// but libdeflate takes no dictionary, and zlib, which does, deflates at
// half its speed.
#ifndef DZIP_SRC_ENTRY_DATA_CONTINUED_DEFLATE_H_
#define DZIP_SRC_ENTRY_DATA_CONTINUED_DEFLATE_H_

#include <cstddef>

namespace dzip_writer {

// At most this many bytes are appended by makeContinuable().
constexpr std::size_t kContinuationBytes = 5;

// An empty stored block, not the last, where the stream stands at a byte
// boundary, as it does after every piece but the last: its three header
// bits (all zero) and the padding in one byte, then LEN 0 and NLEN 0xFFFF.
// Put between two pieces, it makes the stream that much longer and
// inflates to nothing.
constexpr std::size_t kEmptyBlockLength = 5;
constexpr unsigned char kEmptyStoredBlock[kEmptyBlockLength] = {0x00, 0x00, 0x00, 0xFF, 0xFF};

// `data` holds `size` bytes that are exactly one complete raw deflate stream,
// with room for kContinuationBytes more. Makes them a stream that another
// may follow and returns its new size; 0 when the bytes are not one complete
// stream. The last block is found by walking the piece's blocks
// (findFinalBlock()), without inflating it.
std::size_t makeContinuable(unsigned char* data, std::size_t size);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_CONTINUED_DEFLATE_H_
