#include "platform/open_file.h"

#include <windows.h>

#include <cstring>

#include "windows/wide_text.h"

namespace vorn_platform {

std::FILE* openFile(const std::string& path, const char* mode) {
  std::wstring name;
  if (!detail::fileName(path, name)) return nullptr;
  const std::wstring wideMode(mode, mode + std::strlen(mode));  // ASCII
  // The reason as the rest of the platform layer gives it (a name Windows
  // refuses is one that does not exist, not "Invalid argument"), from the
  // Win32 call behind the C library's.
  SetLastError(ERROR_SUCCESS);
  std::FILE* file = ::_wfopen(name.c_str(), wideMode.c_str());
  if (file == nullptr && GetLastError() != ERROR_SUCCESS) setErrnoFromLastError();
  return file;
}

}  // namespace vorn_platform
