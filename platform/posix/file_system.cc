#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vorn_platform {

bool replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool replaceWorkingFile(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  // Only a file is exchanged with: a directory at `to` would be exchanged
  // too, where rename() refuses it. The exchange is refused (EINVAL where
  // the filesystem has none) before anything moved.
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    // The replacement is in place; a failure here leaves at worst the old
    // working file under the new one's name, which nothing reads.
    ::unlink(from.c_str());
    return true;
  }
#endif
  return replaceFile(from, to);
}

bool deleteFile(const std::string& path) {
  // unlink(), unlike remove(), refuses directories.
  return ::unlink(path.c_str()) == 0;
}

void keepPermissions(const std::string& existing, std::FILE* file) {
  struct stat info {};
  if (::stat(existing.c_str(), &info) == 0) ::fchmod(::fileno(file), info.st_mode & 07777);
}

unsigned makeNewFilesPrivate() {
  const mode_t former = ::umask(S_IRWXG | S_IRWXO);
  return 0666u & ~static_cast<unsigned>(former);
}

bool setPermissions(const std::string& path, unsigned mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool keepAccess(const std::string& existing, const std::string& replacement) {
  struct stat info {};
  if (::stat(existing.c_str(), &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  if (::chown(replacement.c_str(), static_cast<uid_t>(-1), info.st_gid) != 0)
    mode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
  return ::chmod(replacement.c_str(), mode) == 0;
}

}  // namespace vorn_platform
