#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "new_file.h"

namespace vorn_platform {
namespace detail {

std::intptr_t createNewHandle(const std::string& name, NewFilePermissions permissions, bool readable) {
  // O_EXCL with O_CREAT already refuses a link in the name's place;
  // O_NOFOLLOW says so again. The descriptor does not outlive an exec.
  const mode_t mode =
      permissions == NewFilePermissions::kOwnerOnly
          ? S_IRUSR | S_IWUSR                                           // 0600
          : S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;  // 0666, less the umask
  return ::open(name.c_str(), O_CREAT | O_EXCL | (readable ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_CLOEXEC,
                mode);
}

bool createNewFile(const std::string& name, NewFilePermissions permissions, std::FILE** stream) {
  const int fd = static_cast<int>(createNewHandle(name, permissions, false));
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

std::size_t nameStart(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::size_t longestName(const std::string& directory) {
  // NAME_MAX of most file systems, where the directory cannot say.
  constexpr long kUsual = 255;
  const int saved = errno;
  const long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  errno = saved;
  return static_cast<std::size_t>(limit > 0 ? limit : kUsual);
}

std::size_t characterBoundary(const std::string& name, std::size_t from, std::size_t at) {
  // Names are bytes, in practice UTF-8: never stop inside a sequence, before
  // one of its continuation bytes (10xxxxxx).
  while (at > from && at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace detail
}  // namespace vorn_platform
