// 64-bit st_mtime where time_t has 32 bits by default (glibc on i686); no
// time_t crosses this file's interface.
#define _TIME_BITS 64

#include "platform/file_status.h"

#include <sys/stat.h>

#include "posix/status_of_stat.h"

namespace vorn_platform {

bool statPath(const std::string& path, FollowLink follow, FileStatus& status) {
  struct stat info {};
  if ((follow == FollowLink::kYes ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
    return false;
  status = statusOfStat(info);
  return true;
}

}  // namespace vorn_platform
