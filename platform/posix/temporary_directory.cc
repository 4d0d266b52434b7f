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
  directory = found.string();
  return true;
}

}  // namespace vorn_platform
