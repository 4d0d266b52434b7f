#include "staged_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Creates "TARGET.vorn-pack-XXXXXX" exclusively; returns its name or "".
std::string reserveBeside(const std::string& target) {
#if defined(_WIN32)
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, 35);
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string name = target + ".vorn-pack-";
    for (int i = 0; i < 6; ++i) name += kAlphabet[pick(random)];
    const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      _close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return "";
#else
  std::string pattern = target + ".vorn-pack-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) return "";
  ::close(fd);
  return buffer.data();
#endif
}

bool renameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

namespace vorn_pack {

StagedArchive::StagedArchive(const std::string& target) : target_(target) {
  path_ = reserveBeside(target);
  if (path_.empty()) reserveErrno_ = errno;
}

StagedArchive::~StagedArchive() {
  if (!committed_ && !path_.empty()) std::remove(path_.c_str());
}

bool StagedArchive::reserved(std::string& error) const {
  if (!path_.empty()) return true;
  error = target_ + ": cannot create a file beside it: " + std::strerror(reserveErrno_);
  return false;
}

bool StagedArchive::commit(std::string& error) {
  if (!renameOver(path_, target_)) {
    error = target_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace vorn_pack
