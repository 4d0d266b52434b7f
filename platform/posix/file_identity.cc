/*
 * Identifies a file by its device and inode numbers; stat() follows links, so a link yields its
 * target's identity.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace vorn_platform {

bool fileIdentity(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

}  // namespace vorn_platform
