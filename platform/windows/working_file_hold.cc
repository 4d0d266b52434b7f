#include "working_file_hold.h"

#include <windows.h>

#include <cerrno>

#include "new_file.h"

#include "windows/wide_text.h"

namespace vorn_platform {
namespace detail {

namespace {

// The hold is a lock on one byte far past any data, so that it stops no
// read or write of the file (Windows locks are mandatory for the range
// they cover).
constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;

bool lock(HANDLE handle, bool exclusive) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at) != 0;
}

void unlock(HANDLE handle) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(handle, 0, 1, 0, &at);
}

// Every handle to a working file shares it for deletion, so that a stop
// request removes it while others still have it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openToLookAt(const std::wstring& name, DWORD access) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link is looked at itself, not followed.
  return CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

}  // namespace

std::intptr_t createHeldFile(const std::string& name, NewFilePermissions permissions) {
  const std::intptr_t created = createNewHandle(name, permissions, true);
  if (created == -1) return kNoHold;
  HANDLE handle = reinterpret_cast<HANDLE>(created);
  // Another run's sweep may take the lock first and remove the file: then
  // this draws another name.
  FILE_STANDARD_INFO standard{};
  if (!lock(handle, true) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      standard.DeletePending) {
    CloseHandle(handle);
    errno = EEXIST;
    return kNoHold;
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

void releaseHold(std::intptr_t hold) {
  HANDLE handle = reinterpret_cast<HANDLE>(hold);
  unlock(handle);
  CloseHandle(handle);
}

bool isHeld(const std::string& path) {
  std::wstring wide;
  if (!fileName(path, wide)) return false;
  HANDLE handle = openToLookAt(wide, GENERIC_READ);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // A shared lock is refused only while another handle holds the
  // exclusive one.
  const bool free = lock(handle, false);
  if (free) unlock(handle);
  CloseHandle(handle);
  return !free;
}

void removeUnlessHeld(const std::string& path) {
  std::wstring wide;
  if (!fileName(path, wide)) return;
  HANDLE handle = openToLookAt(wide, GENERIC_READ | DELETE);
  if (handle == INVALID_HANDLE_VALUE) return;
  // Held from here, so no run can take it; removed through this handle,
  // so it is the file whose lock was taken, and only a regular file.
  BY_HANDLE_FILE_INFORMATION information;
  if (lock(handle, true) && GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(handle);  // the lock goes with it, and then the file
}

std::vector<std::string> namesStartingWith(const std::string& directory, const std::string& start) {
  std::vector<std::string> names;
  std::wstring pattern;
  if (!fileName((directory.empty() ? std::string(".\\") : directory) + "*", pattern)) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    if (narrow(found.cFileName, name) && name.compare(0, start.size(), start) == 0) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace detail
}  // namespace vorn_platform
