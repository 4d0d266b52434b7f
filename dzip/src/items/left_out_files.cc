#include "items/left_out_files.h"

#include <algorithm>

namespace dzip_writer {

namespace {

// The identity of what is at `path`, following links. False when nothing
// is there or it cannot be looked at, and for what has no identity (a
// device on Windows).
bool identityOf(const std::string& path, vorn_platform::FileIdentity& identity) {
  vorn_platform::FileStatus status;
  if (!vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, status) ||
      status.identity == vorn_platform::FileIdentity())
    return false;
  identity = status.identity;
  return true;
}

}  // namespace

LeftOutFiles::LeftOutFiles(const std::string& archive, const std::vector<std::string>& others) {
  vorn_platform::FileIdentity identity;
  if (identityOf(archive, identity)) files_.push_back(identity);
  for (const std::string& path : others)
    if (identityOf(path, identity)) files_.push_back(identity);
}

bool LeftOutFiles::holds(const std::string& path) const {
  if (files_.empty()) return false;  // the common case costs no look-up
  vorn_platform::FileIdentity identity;
  return identityOf(path, identity) && std::find(files_.begin(), files_.end(), identity) != files_.end();
}

}  // namespace dzip_writer
