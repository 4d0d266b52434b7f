#include "platform/file_system.h"

#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "windows/errno_from_last_error.h"

namespace vorn_platform {

bool replaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  setErrnoFromLastError();
  return false;
}

bool deleteFile(const std::string& path) {
  // DeleteFileA refuses directories.
  if (DeleteFileA(path.c_str()) != 0) return true;
  setErrnoFromLastError();
  return false;
}

bool statFile(const std::string& path, FileStatus& status) {
  struct _stat64 info {};
  if (::_stat64(path.c_str(), &info) != 0) return false;
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = static_cast<std::time_t>(info.st_mtime);
  return true;
}

void keepPermissions(const std::string& /*existing*/, std::FILE* /*file*/) {}

unsigned makeNewFilesPrivate() { return 0666; }

bool setPermissions(const std::string& /*path*/, unsigned /*mode*/) { return true; }

bool keepAccess(const std::string& /*existing*/, const std::string& /*replacement*/) { return true; }

}  // namespace vorn_platform
