// A FileStatus from what stat() gave. Included only by files that define
// _TIME_BITS 64 first, so that struct stat is the same in each.
#ifndef VORN_PLATFORM_POSIX_STATUS_OF_STAT_H_
#define VORN_PLATFORM_POSIX_STATUS_OF_STAT_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// What the file open in `fd` is, against the one that was listed.
enum class OpenedFile {
  kListed,  // the file `listed`, of the type asked for; `fd` stays open
  kOther,   // another file, or another type: a file renamed into the place, a
            // directory swapped for a link; `fd` is closed
  kFailed,  // fstat() failed, errno set; `fd` is closed
};

// Whether `fd` is still the file `listed`, of `type` (S_IFREG, S_IFDIR), by
// device and inode; `info` is what fstat() gave. Closes `fd` unless it is.
inline OpenedFile keepIfListed(int fd, const FileIdentity& listed, mode_t type, struct stat& info) {
  OpenedFile outcome = OpenedFile::kListed;
  if (::fstat(fd, &info) != 0)
    outcome = OpenedFile::kFailed;
  else if ((info.st_mode & S_IFMT) != type || !isFile(info, listed))
    outcome = OpenedFile::kOther;
  if (outcome != OpenedFile::kListed) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return outcome;
}

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_POSIX_STATUS_OF_STAT_H_
