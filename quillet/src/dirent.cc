/*
 * Looks up a path without following a final link; an empty path never exists.
 */
#include "quillet/dirent.h"

#include "platform/file_status.h"

namespace nimbo_core_library {

bool Dirent::exists(const Path& path) {
  if (path.empty()) return false;
  vorn_platform::FileStatus status;
  return vorn_platform::statPath(path.text(), vorn_platform::FollowLink::kNo, status);
}

}  // namespace nimbo_core_library
