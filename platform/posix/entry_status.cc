// 64-bit st_mtime where time_t has 32 bits by default (glibc on i686); no
// time_t crosses this file's interface.
#define _TIME_BITS 64

#include "platform/entry_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vorn_platform {

namespace {

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

}  // namespace

bool statEntry(const std::string& path, bool followLink, EntryStatus& status) {
  struct stat info {};
  if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return false;
  status.kind = kindOf(info.st_mode);
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = static_cast<std::int64_t>(info.st_mtime);
  status.unixPermissions = true;
  status.permissions = static_cast<std::uint32_t>(info.st_mode & 0777);
  status.readOnly = (info.st_mode & S_IWUSR) == 0;
  status.identity.device = static_cast<std::uint64_t>(info.st_dev);
  status.identity.file = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

bool readLinkTarget(const std::string& path, std::string& target) {
  // readlink() says nothing of the length; a target that fills the buffer
  // may have been cut, so the buffer grows until one does not.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vorn_platform
