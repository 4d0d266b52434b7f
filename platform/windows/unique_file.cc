#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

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

}  // namespace detail
}  // namespace vorn_platform
