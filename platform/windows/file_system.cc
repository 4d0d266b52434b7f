#include "platform/file_system.h"

#include <windows.h>

#include <cerrno>

#include "windows/wide_text.h"

namespace vorn_platform {

using detail::fileName;

bool replaceFile(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (!fileName(from, source) || !fileName(to, target)) return false;
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  setErrnoFromLastError();
  return false;
}

bool deleteFile(const std::string& path) {
  // DeleteFileW refuses directories, with ERROR_ACCESS_DENIED: said as
  // unlink() says it, so the reason is that it is a directory.
  std::wstring name;
  if (!fileName(path, name)) return false;
  if (DeleteFileW(name.c_str()) != 0) return true;
  const DWORD failure = GetLastError();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return false;
  }
  SetLastError(failure);
  setErrnoFromLastError();
  return false;
}

void keepPermissions(const std::string& /*existing*/, std::FILE* /*file*/) {}

unsigned makeNewFilesPrivate() { return 0666; }

bool setPermissions(const std::string& /*path*/, unsigned /*mode*/) { return true; }

bool keepAccess(const std::string& /*existing*/, const std::string& /*replacement*/) { return true; }

}  // namespace vorn_platform
