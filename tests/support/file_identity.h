// Which file a path names, as the system tells it: device and inode on
// POSIX, volume serial number and file index on Windows. A file written
// again under the same name by a rename is another file; one written to
// where it stands is the same.
#ifndef VORN_TESTS_SUPPORT_FILE_IDENTITY_H_
#define VORN_TESTS_SUPPORT_FILE_IDENTITY_H_

#include <cstdint>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vorn_testing {

// {0, 0} when nothing can be opened at `path`.
inline std::pair<std::uint64_t, std::uint64_t> fileIdentity(const std::string& path) {
#if defined(_WIN32)
  const std::wstring wide(path.begin(), path.end());  // the tests' names are ASCII
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {0, 0};
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return {0, 0};
  return {information.dwVolumeSerialNumber,
          std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
#else
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return {0, 0};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
#endif
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_FILE_IDENTITY_H_
