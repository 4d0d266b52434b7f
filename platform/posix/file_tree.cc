#include "platform/file_tree.h"

#include <dirent.h>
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

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({name, true});
    errno = 0;
  }
  const int error = errno;
  ::closedir(stream);
  errno = error;
  return error == 0;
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
