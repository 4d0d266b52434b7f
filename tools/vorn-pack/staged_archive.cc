#include "staged_archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "platform/unique_file.h"

namespace vorn_pack {

StagedArchive::StagedArchive(const std::string& target) : target_(target) {
  // Reserves the name with an empty file private to its owner, which the
  // package written there then replaces.
  path_ = vorn_platform::createUniqueFile(target + ".vorn-pack-", 6, "",
                                          vorn_platform::NewFilePermissions::kOwnerOnly, nullptr);
  if (path_.empty()) reserveErrno_ = errno;
}

StagedArchive::~StagedArchive() {
  if (!committed_ && !path_.empty()) vorn_platform::deleteFile(path_);
}

bool StagedArchive::reserved(std::string& error) const {
  if (!path_.empty()) return true;
  error = target_ + ": cannot create a file beside it: " + std::strerror(reserveErrno_);
  return false;
}

bool StagedArchive::commit(std::string& error) {
  if (!vorn_platform::replaceFile(path_, target_)) {
    error = target_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace vorn_pack
