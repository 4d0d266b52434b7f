#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "new_file.h"
#include "windows/wide_text.h"

namespace vorn_platform {
namespace detail {

std::intptr_t createNewHandle(const std::string& name, NewFilePermissions /*permissions*/, bool readable) {
  // Windows has no permission bits beyond the read-only flag: both kinds are
  // a writable file, with the access rights its folder gives a new file.
  // CREATE_NEW fails on any name that is taken. Shared for deletion, so
  // that the file can be removed while it is still open (a stop request
  // removes working files that other threads write to); it is gone once
  // the last handle is closed.
  std::wstring wide;
  if (!fileName(name, wide)) return -1;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | (readable ? GENERIC_READ : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return -1;
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

bool createNewFile(const std::string& name, NewFilePermissions permissions, std::FILE** stream) {
  const std::intptr_t created = createNewHandle(name, permissions, false);
  if (created == -1) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(created);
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
  std::wstring wide;
  if (fileName(name, wide)) DeleteFileW(wide.c_str());
  errno = saved;
  return false;
}

std::size_t nameStart(const std::string& path) {
  // In a double-byte code page the second byte of a character may be 0x5C,
  // the byte of '\': walk the characters.
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/' || c == '\\' || c == ':')
      start = i + 1;
    else if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size())
      ++i;
  }
  return start;
}

std::size_t longestName(const std::string& directory) {
  // NTFS, FAT32 and exFAT take names of 255 UTF-16 units, and a name in the
  // ANSI code page has at least as many bytes as it has UTF-16 units. Below
  // MAX_PATH a name also gets no more than the directory's full path leaves
  // of MAX_PATH - 1 characters, so that a path there needs no "\\?\"
  // prefix and any program opens it; a directory past that is reached only
  // through the prefix (wide_text.h), and there only the name limit holds.
  constexpr std::size_t kLongestComponent = 255;
  std::wstring wide;
  if (!widen(directory.empty() ? "." : directory, wide)) return kLongestComponent;
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return kLongestComponent;
  const std::size_t taken = length + (full[length - 1] == L'\\' || full[length - 1] == L'/' ? 0 : 1);
  if (taken >= MAX_PATH - 1) return kLongestComponent;
  const std::size_t left = MAX_PATH - 1 - taken;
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
