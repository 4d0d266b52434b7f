#include "platform/open_file.h"

#include <cstring>

#include "windows/wide_text.h"

namespace vorn_platform {

std::FILE* openFile(const std::string& path, const char* mode) {
  std::wstring name;
  if (!detail::fileName(path, name)) return nullptr;
  const std::wstring wideMode(mode, mode + std::strlen(mode));  // ASCII
  return ::_wfopen(name.c_str(), wideMode.c_str());
}

std::filesystem::path filesystemPath(const std::string& path) {
  std::wstring name;
  if (!detail::fileName(path, name)) return std::filesystem::path();
  return std::filesystem::path(name);
}

}  // namespace vorn_platform
