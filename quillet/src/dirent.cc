#include "quillet/dirent.h"

#include <filesystem>
#include <system_error>

#include "native_path.h"

namespace nimbo_core_library {

bool Dirent::exists(const Path& path) {
  if (path.empty()) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(toNative(path.text()), error);
  if (error) return false;
  return status.type() != std::filesystem::file_type::not_found &&
         status.type() != std::filesystem::file_type::none;
}

}  // namespace nimbo_core_library
