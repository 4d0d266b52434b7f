#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "new_file.h"
#include "windows/errno_from_last_error.h"

namespace vorn_platform {
namespace detail {

bool createNewFile(const std::string& name, NewFilePermissions /*permissions*/, std::FILE** stream) {
  // Windows has no permission bits beyond the read-only flag: both kinds are
  // a writable file, with the access rights its folder gives a new file.
  // CREATE_NEW fails on any name that is taken. Shared for deletion, so
  // that the file can be removed while it is still open (dzip_shutdown()
  // removes working files that other threads write to); it is gone once
  // the last handle is closed.
  HANDLE handle =
      CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return false;
  }
  if (stream == nullptr) {
    CloseHandle(handle);
    return true;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
  } else {
    *stream = ::_fdopen(fd, "wb");
    if (*stream != nullptr) return true;
    ::_close(fd);  // closes the handle too
  }
  const int saved = errno;
  DeleteFileA(name.c_str());
  errno = saved;
  return false;
}

std::size_t nameStart(const std::string& path) {
  const std::string::size_type separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::size_t longestName(const std::string& directory) {
  // NTFS, FAT32 and exFAT take names of 255 UTF-16 units, and a name in the
  // ANSI code page has at least as many bytes as it has characters. The
  // ANSI calls take whole paths of at most MAX_PATH - 1 characters, so a
  // name also gets no more than the directory's full path leaves of that.
  constexpr std::size_t kLongestComponent = 255;
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(directory.empty() ? "." : directory.c_str(), MAX_PATH, full, nullptr);
  if (length == 0) return kLongestComponent;
  if (length >= MAX_PATH) return 0;
  const std::size_t taken = length + (full[length - 1] == '\\' || full[length - 1] == '/' ? 0 : 1);
  const std::size_t left = taken < MAX_PATH - 1 ? MAX_PATH - 1 - taken : 0;
  return left < kLongestComponent ? left : kLongestComponent;
}

std::size_t characterBoundary(const std::string& name, std::size_t from, std::size_t at) {
  // In a double-byte code page a lead byte and the byte after it are one
  // character: walk the characters from `from`, so a lead byte is known as one.
  std::size_t boundary = from;
  while (boundary < at) {
    const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(name[boundary])) ? 2 : 1;
    if (boundary + step > at) break;
    boundary += step;
  }
  return boundary;
}

}  // namespace detail
}  // namespace vorn_platform
