#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "new_file.h"
#include "windows/wide_text.h"

namespace vorn_platform {
namespace detail {

bool createNewFile(const std::string& name, NewFilePermissions /*permissions*/, std::FILE** stream) {
  // Windows has no permission bits beyond the read-only flag: both kinds are
  // a writable file, with the access rights its folder gives a new file.
  // CREATE_NEW fails when anything at all has the name.
  std::wstring wide;
  if (!fileName(name, wide)) return false;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    ::_close(fd);
  }
  const int saved = errno;
  DeleteFileW(wide.c_str());
  errno = saved;
  return false;
}

}  // namespace detail
}  // namespace vorn_platform
