#include "platform/standard_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_status.h"
#include "posix/status_of_stat.h"

namespace vorn_platform {

bool standardOutputFilePath(std::string& path) {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Linux, the BSDs and macOS name each descriptor there, and a stat()
  // through the name describes the file the descriptor is open on.
  static const char kName[] = "/dev/fd/1";
  FileStatus status;
  if (!statPath(kName, FollowLink::kYes, status) || !isFile(info, status.identity)) return false;
  path = kName;
  return true;
}

}  // namespace vorn_platform
