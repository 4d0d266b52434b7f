// A FileStatus from what stat() gave. Included only by files that define
// _TIME_BITS 64 first, so that struct stat is the same in each.
#ifndef VORN_PLATFORM_POSIX_STATUS_OF_STAT_H_
#define VORN_PLATFORM_POSIX_STATUS_OF_STAT_H_

#include <sys/stat.h>

#include "platform/file_status.h"

namespace vorn_platform {

inline FileStatus statusOfStat(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode)   ? FileKind::kRegularFile
                : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                : S_ISLNK(info.st_mode) ? FileKind::kLink
                                        : FileKind::kOther;
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = static_cast<std::int64_t>(info.st_mtime);
  status.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  status.unixPermissions = true;
  status.permissions = static_cast<std::uint32_t>(info.st_mode & 0777);
  status.readOnly = (info.st_mode & S_IWUSR) == 0;
  status.identity.device = static_cast<std::uint64_t>(info.st_dev);
  status.identity.file = static_cast<std::uint64_t>(info.st_ino);
  return status;
}

// Whether `info` describes the file `identity` names.
inline bool isFile(const struct stat& info, const FileIdentity& identity) {
  return static_cast<std::uint64_t>(info.st_dev) == identity.device &&
         static_cast<std::uint64_t>(info.st_ino) == identity.file;
}

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_POSIX_STATUS_OF_STAT_H_
