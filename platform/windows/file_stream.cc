#include "platform/file_stream.h"

namespace vorn_platform {

int seekFile(std::FILE* stream, std::int64_t offset, int whence) {
  return ::_fseeki64(stream, offset, whence);
}

// Windows has no copy between two open files in the kernel that a stream
// could go on from.
std::int64_t copyFileStart(std::FILE* /*from*/, std::FILE* /*to*/, std::uint64_t /*length*/) { return 0; }

}  // namespace vorn_platform
