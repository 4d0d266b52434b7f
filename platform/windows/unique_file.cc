#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "new_file.h"

namespace vorn_platform {
namespace detail {

bool createNewFile(const std::string& name, NewFilePermissions /*permissions*/, std::FILE** stream) {
  // Windows has no permission bits beyond the read-only flag: both kinds are
  // a writable file, with the access rights its folder gives a new file.
  const int fd = ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  if (stream == nullptr) {
    ::_close(fd);
    return true;
  }
  *stream = ::_fdopen(fd, "wb");
  if (*stream != nullptr) return true;
  const int saved = errno;
  ::_close(fd);
  ::_unlink(name.c_str());
  errno = saved;
  return false;
}

std::size_t nameStart(const std::string& path) {
  const std::string::size_type separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::size_t longestName(const std::string& /*directory*/) {
  // NTFS, FAT32 and exFAT take names of 255 UTF-16 units; a name in the ANSI
  // code page has at least as many bytes as it has characters.
  return 255;
}

std::size_t characterBoundary(const std::string& name, std::size_t from, std::size_t at) {
  // In a double-byte code page a lead byte and the byte after it are one
  // character: walk the characters from `from`, so a lead byte is known as one.
  std::size_t boundary = from;
  while (boundary < at) {
    const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(name[boundary])) ? 2 : 1;
    if (boundary + step > at) break;
    boundary += step;
  }
  return boundary;
}

}  // namespace detail
}  // namespace vorn_platform
