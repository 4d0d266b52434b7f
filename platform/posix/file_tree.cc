/*
 * Joins and normalises paths as text, so the path named need not exist.
 */
#include "platform/file_tree.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vorn_platform {

std::string childPath(const std::string& directory, const std::string& name) {
  // With no directory the name stays relative; a slash put before it would move it to the root.
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool absolutePath(const std::string& path, std::string& absolute, std::string& lastComponent) {
  std::error_code error;
  const std::filesystem::path normal = std::filesystem::absolute(path, error).lexically_normal();
  if (error) {
    errno = error.value();
    return false;
  }
  // A trailing slash leaves the filename empty, so the parent is asked: "/a/dir/" gives "dir",
  // while `absolute` keeps its slash.
  const std::filesystem::path named = normal.has_filename() ? normal : normal.parent_path();  // "dir/"
  absolute = normal.string();
  lastComponent = named.filename().string();
  return true;
}

}  // namespace vorn_platform
