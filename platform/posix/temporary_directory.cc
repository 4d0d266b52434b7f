#include "platform/temporary_directory.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_status.h"

namespace vorn_platform {

namespace {

// The environment as a library should read it: a set-user-ID program's
// TMPDIR, set by whoever started it, is ignored where glibc can tell.
const char* environmentVariable(const char* name) {
#if defined(__GLIBC__)
  return ::secure_getenv(name);
#else
  return std::getenv(name);
#endif
}

}  // namespace

bool temporaryDirectory(std::string& directory, std::string* origin) {
  const char* named = environmentVariable("TMPDIR");
  const bool fromVariable = named != nullptr && named[0] != '\0';
  directory = fromVariable ? named : "/tmp";
  if (origin != nullptr) *origin = fromVariable ? "TMPDIR" : "";
  FileStatus status;
  if (!statPath(directory, FollowLink::kYes, status)) return false;
  if (status.kind != FileKind::kDirectory) {
    errno = ENOTDIR;
    return false;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(directory, error);
  if (error) {
    errno = error.value();
    return false;
  }
  directory = absolute.string();
  return true;
}

}  // namespace vorn_platform
