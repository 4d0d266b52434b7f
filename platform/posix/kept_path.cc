/*
 * Takes a leading slash as the mark of an absolute path, and gives the shared keptPathName() that
 * test and '/' as the separator.
 */
#include "platform/kept_path.h"

#include "kept_path_common.h"

namespace vorn_platform {

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool keptPathName(const std::string& path, std::string& name) {
  return detail::keptPathName(
      path, name, [](char c) { return c == '/'; }, isAbsolutePath);
}

}  // namespace vorn_platform
