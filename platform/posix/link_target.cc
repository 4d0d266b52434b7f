#include "platform/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vorn_platform {

namespace {

constexpr int kMostLinks = 40;  // as Linux follows them

// The target text of the link at `path`, read into a buffer that grows until
// the whole text fits.
bool linkText(const std::string& path, std::size_t sizeHint, std::string& text) {
  std::vector<char> buffer(sizeHint + 1);
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool pathThroughLinks(const std::string& path, std::string& resolved) {
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat status;
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return false;
      break;  // nothing there: the name a new file is to get
    }
    if (!S_ISLNK(status.st_mode)) break;
    if (links == kMostLinks) {
      errno = ELOOP;
      return false;
    }
    std::string text;
    if (!linkText(current, status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 255, text))
      return false;
    if (text.empty()) {
      errno = ENOENT;
      return false;
    }
    const std::string::size_type slash = current.rfind('/');
    current = text[0] == '/' || slash == std::string::npos ? text : current.substr(0, slash + 1) + text;
  }
  resolved = current;
  return true;
}

}  // namespace vorn_platform
