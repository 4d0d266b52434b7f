#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "new_file.h"

namespace vorn_platform {
namespace detail {

bool createNewFile(const std::string& name, NewFilePermissions permissions, std::FILE** stream) {
  // O_EXCL with O_CREAT already refuses a link in the name's place;
  // O_NOFOLLOW says so again. The descriptor does not outlive an exec.
  const mode_t mode =
      permissions == NewFilePermissions::kOwnerOnly
          ? S_IRUSR | S_IWUSR                                           // 0600
          : S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;  // 0666, less the umask
  const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  if (stream == nullptr) {
    ::close(fd);
    return true;
  }
  *stream = ::fdopen(fd, "wb");
  if (*stream != nullptr) return true;
  const int saved = errno;
  ::close(fd);
  ::unlink(name.c_str());
  errno = saved;
  return false;
}

}  // namespace detail
}  // namespace vorn_platform
