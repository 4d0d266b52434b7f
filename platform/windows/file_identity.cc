#include "platform/file_identity.h"

#include <windows.h>

#include <cerrno>

#include "windows/wide_text.h"

namespace vorn_platform {

bool fileIdentity(const std::string& path, FileIdentity& identity) {
  // No access rights are needed to read a file's index; backup semantics let
  // a directory be opened too.
  // The 8-bit name converted from the code page for the wide call.
  std::wstring name;
  if (!detail::fileName(path, name)) return false;  // errno is EILSEQ
  const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!got) {
    errno = EIO;
    return false;
  }
  identity.device = info.dwVolumeSerialNumber;
  identity.file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}

}  // namespace vorn_platform
