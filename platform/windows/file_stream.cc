#include "platform/file_stream.h"

#include <fcntl.h>
#include <io.h>

namespace vorn_platform {

int seekFile(std::FILE* stream, std::int64_t offset, int whence) {
  return ::_fseeki64(stream, offset, whence);
}

// Windows has no copy between two open files in the kernel that a stream
// could go on from.
std::int64_t copyFileStart(std::FILE* /*from*/, std::FILE* /*to*/, std::uint64_t /*length*/) { return 0; }

bool resizeFile(std::FILE* stream, std::uint64_t size) {
  // _chsize_s() sets errno itself and takes 64-bit sizes.
  return ::_chsize_s(::_fileno(stream), static_cast<__int64>(size)) == 0;
}

bool makeBinary(std::FILE* stream) { return ::_setmode(::_fileno(stream), _O_BINARY) != -1; }

}  // namespace vorn_platform
