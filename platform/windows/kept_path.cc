#include "platform/kept_path.h"

#include "kept_path_common.h"

namespace vorn_platform {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool isAbsolutePath(const std::string& path) {
  if (!path.empty() && isSeparator(path[0])) return true;  // "\dir", "\\server\share"
  return path.size() >= 2 && path[1] == ':';               // "C:\dir", and "C:dir", of a drive too
}

bool keptPathName(const std::string& path, std::string& name) {
  return detail::keptPathName(path, name, isSeparator, isAbsolutePath);
}

}  // namespace vorn_platform
