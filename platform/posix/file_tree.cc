#include "platform/file_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vorn_platform {

bool examinePath(const std::string& path, bool followLinks, FileInfo& info) {
  info = FileInfo();
  struct stat status {};
  if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
    // As std::filesystem has it: a missing component means nothing is there.
    return errno == ENOENT || errno == ENOTDIR;
  }
  info.link = S_ISLNK(status.st_mode);
  info.type = S_ISREG(status.st_mode)   ? FileType::kRegular
              : S_ISDIR(status.st_mode) ? FileType::kDirectory
                                        : FileType::kOther;
  info.size = static_cast<std::uint64_t>(status.st_size);
  info.modified = status.st_mtime;
  return true;
}

std::string childPath(const std::string& directory, const std::string& name) {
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
  const std::filesystem::path named = normal.has_filename() ? normal : normal.parent_path();  // "dir/"
  absolute = normal.string();
  lastComponent = named.filename().string();
  return true;
}

std::string errorText(int error) { return std::generic_category().message(error); }

}  // namespace vorn_platform
