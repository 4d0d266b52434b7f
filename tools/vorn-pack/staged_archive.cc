#include "staged_archive.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorn_pack {

StagedArchive::StagedArchive(const std::string& target) : target_(target) {
  std::string pattern = target + ".vorn-pack-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) {
    reserveErrno_ = errno;
    return;
  }
  ::close(fd);
  path_ = buffer.data();
}

StagedArchive::~StagedArchive() {
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

bool StagedArchive::reserved(std::string& error) const {
  if (!path_.empty()) return true;
  error = target_ + ": cannot create a file beside it: " + std::strerror(reserveErrno_);
  return false;
}

bool StagedArchive::commit(std::string& error) {
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    error = target_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace vorn_pack
