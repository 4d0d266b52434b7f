/*
 * Runs the shared namesDirectoryContents() by POSIX rules: only '/' separates, and the second test
 * accepts only length 0.
 */
#include "platform/contents_item.h"

#include "contents_item_common.h"

namespace vorn_platform {

bool namesDirectoryContents(const std::string& path, std::string& directory) {
  return detail::namesDirectoryContents(
      path, directory, [](char c) { return c == '/'; },
      [](const std::string&, std::string::size_type length) { return length == 0; });
}

}  // namespace vorn_platform
