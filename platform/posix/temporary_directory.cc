#include "platform/temporary_directory.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vorn_platform {

bool temporaryDirectory(std::string& directory) {
  std::error_code error;
  const std::filesystem::path found = std::filesystem::temp_directory_path(error);
  if (error) {
    errno = error.value();
    return false;
  }
  // temp_directory_path() has checked that it is a directory.
  const std::filesystem::path absolute = std::filesystem::absolute(found, error);
  if (error) {
    errno = error.value();
    return false;
  }
  directory = absolute.string();
  return true;
}

}  // namespace vorn_platform
