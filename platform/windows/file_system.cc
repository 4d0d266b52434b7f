#include "platform/file_system.h"

#include <windows.h>

#include <cerrno>

#include "windows/wide_text.h"

namespace vorn_platform {

using detail::fileName;

namespace {

// The attributes a file keeps when another takes its place: the ones a user
// sets (Explorer's Properties, attrib), none that tell what the file is.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool replaceFile(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (!fileName(from, source) || !fileName(to, target)) return false;
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  // Windows refuses to replace a read-only file, which rename() replaces on
  // POSIX: the attribute is lifted for the move, and given back if it fails.
  DWORD failure = GetLastError();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY &&
      SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    failure = GetLastError();
    SetFileAttributesW(target.c_str(), attributes);
  }
  // A target that another program has open, sharing it for no deletion,
  // refuses the move as access denied: it is asked for deletion itself,
  // which then tells that it is in use.
  if (failure == ERROR_ACCESS_DENIED) {
    const HANDLE held =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held != INVALID_HANDLE_VALUE)
      CloseHandle(held);
    else if (GetLastError() == ERROR_SHARING_VIOLATION)
      failure = ERROR_SHARING_VIOLATION;
  }
  SetLastError(failure);
  setErrnoFromLastError();
  return false;
}

bool replaceWorkingFile(const std::string& from, const std::string& to) { return replaceFile(from, to); }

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

bool keepAccess(const std::string& existing, const std::string& replacement) {
  std::wstring from, to;
  if (!fileName(existing, from) || !fileName(replacement, to)) return false;
  const DWORD attributes = GetFileAttributesW(from.c_str());
  const DWORD own = GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || own == INVALID_FILE_ATTRIBUTES) {
    setErrnoFromLastError();
    return false;
  }
  const DWORD kept = (own & ~kKeptAttributes) | (attributes & kKeptAttributes);
  if (kept == own || SetFileAttributesW(to.c_str(), kept) != 0) return true;
  setErrnoFromLastError();
  return false;
}

}  // namespace vorn_platform
