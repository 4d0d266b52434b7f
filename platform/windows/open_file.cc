#include "platform/open_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "windows/wide_text.h"

namespace vorn_platform {

std::FILE* openFile(const std::string& path, const char* mode) {
  std::wstring name;
  if (!detail::fileName(path, name)) return nullptr;
  // "r", "w", with "+" and "b": through CreateFileW, shared for deletion as
  // every file handle of the platform layer is, so that a file another
  // thread has open can still be removed (a working file, on a stop
  // request); it goes once the last handle is closed. The C library's own
  // opens never share a file for deletion.
  const bool update = std::strchr(mode, '+') != nullptr;
  DWORD access, disposition;
  int flags = _O_BINARY;
  if (mode[0] == 'r') {
    access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
    disposition = OPEN_EXISTING;
    flags |= update ? _O_RDWR : _O_RDONLY;
  } else if (mode[0] == 'w') {
    access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
    disposition = CREATE_ALWAYS;
    flags |= update ? _O_RDWR : _O_WRONLY;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  HANDLE handle = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The reason as the rest of the platform layer gives it (a name Windows
    // refuses is one that does not exist, not "Invalid argument").
    setErrnoFromLastError();
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, mode);
  if (file == nullptr) ::_close(fd);  // closes the handle too
  return file;
}

}  // namespace vorn_platform
