#include "platform/file_stream.h"

#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace vorn_platform {

// With _FILE_OFFSET_BITS=64 (set for the whole build), off_t is 64 bits on
// 32-bit systems too.
int seekFile(std::FILE* stream, std::int64_t offset, int whence) {
  return ::fseeko(stream, static_cast<off_t>(offset), whence);
}

std::int64_t copyFileStart(std::FILE* from, std::FILE* to, std::uint64_t length) {
  std::uint64_t copied = 0;
#if defined(__linux__) && defined(SYS_copy_file_range)
  // Through syscall(), so that a C library without the wrapper builds too. The
  // offsets are passed explicitly, so neither descriptor moves; whatever `to`
  // has buffered goes first.
  std::fflush(to);
  loff_t inOffset = 0, outOffset = 0;
  while (copied < length) {
    const ssize_t step = ::syscall(SYS_copy_file_range, ::fileno(from), &inOffset, ::fileno(to), &outOffset,
                                   static_cast<std::size_t>(length - copied), 0u);
    if (step <= 0) break;  // not supported here (ENOSYS, EXDEV, ...), or the end of `from`
    copied += static_cast<std::uint64_t>(step);
  }
  if (copied > 0 && (seekFile(from, static_cast<std::int64_t>(copied), SEEK_SET) != 0 ||
                     seekFile(to, static_cast<std::int64_t>(copied), SEEK_SET) != 0))
    return -1;
#else
  (void)from;
  (void)to;
  (void)length;
#endif
  return static_cast<std::int64_t>(copied);
}

bool resizeFile(std::FILE* stream, std::uint64_t size) {
  return ::ftruncate(::fileno(stream), static_cast<off_t>(size)) == 0;
}

bool makeBinary(std::FILE* /*stream*/) { return true; }

}  // namespace vorn_platform
