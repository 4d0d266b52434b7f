#include "platform/file_system.h"

#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

namespace vorn_platform {

namespace {

// The Win32 calls below report through GetLastError(); callers read errno,
// as the C library's calls set it.
void setErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    default:
      errno = EIO;
      break;
  }
}

}  // namespace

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
