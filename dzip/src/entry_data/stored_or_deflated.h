// Whether an entry's data is stored (method 0) or deflated: deflated only
// when that makes it smaller, as zip decides, so incompressible files
// (compressed media, archives, random bytes) never grow in a package.
#ifndef DZIP_SRC_ENTRY_DATA_STORED_OR_DEFLATED_H_
#define DZIP_SRC_ENTRY_DATA_STORED_OR_DEFLATED_H_

#include <cstdint>

#include "items/entry.h"

struct libdeflate_compressor;

namespace dzip_writer {

// The decision: true when `size` bytes that deflate to `deflatedSize` bytes
// are better stored as they are.
constexpr bool storedRatherThanDeflated(std::uint64_t size, std::uint64_t deflatedSize) {
  return deflatedSize >= size;
}

// The same decision for a file streamed through libzip's own deflate, which
// writes as it deflates: libzip 1.7.3 stores instead only data that it reads
// in one 8 KiB piece, and an entry cannot be taken back once written, so the
// decision is made before, on three samples of the file (from its start,
// middle and end, up to 256 KiB each) deflated at `level`. True when
// storedRatherThanDeflated() holds for them together. False when they
// cannot be read: the entry is deflated then, and reading it reports why.
bool streamedFileIsStored(const Entry& entry, int level);

// The same, deflating the samples with `compressor`.
bool streamedFileIsStored(const Entry& entry, libdeflate_compressor* compressor);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_STORED_OR_DEFLATED_H_
