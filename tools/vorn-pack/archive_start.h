// Where a ZIP archive begins inside a file that holds bytes of its own
// before it, when the archive's offsets count from its own first byte (a
// program with an archive appended whose offsets were never adjusted,
// which libzip does not open as it stands).
#ifndef VORN_TOOLS_VORN_PACK_ARCHIVE_START_H_
#define VORN_TOOLS_VORN_PACK_ARCHIVE_START_H_

#include <cstdint>
#include <cstdio>

namespace vorn_pack {

// Reads the end of central directory record at the end of `file`, `size`
// bytes long (and the ZIP64 one before it, where there is one) and works
// out from the central directory's size and offset where the archive
// begins: true with `start`
// set when that lies past the file's first byte and a central directory
// header stands where the record says. False for a file without such a
// record, or whose offsets count from the file's start. Moves the stream.
bool archiveStartAfterPrefix(std::FILE* file, std::uint64_t size, std::uint64_t& start);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_ARCHIVE_START_H_
