#include "working_file_hold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "new_file.h"

namespace vorn_platform {
namespace detail {

namespace {

// Opens what is at `path` to look at its hold: never through a link, and
// never blocking on a FIFO put in a working file's place.
int openToLookAt(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

std::intptr_t createHeldFile(const std::string& name, NewFilePermissions permissions) {
  const int fd = static_cast<int>(createNewHandle(name, permissions, true));
  if (fd < 0) return kNoHold;
  // Another run's sweep may take the new file's lock before this does, and
  // remove it: then this draws another name.
  struct stat status;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &status) != 0 || status.st_nlink == 0) {
    ::close(fd);
    errno = EEXIST;
    return kNoHold;
  }
  return fd;
}

void releaseHold(std::intptr_t hold) {
  // Closing the descriptor lets the lock go.
  ::close(static_cast<int>(hold));
}

bool isHeld(const std::string& path) {
  const int fd = openToLookAt(path);
  if (fd < 0) return false;
  // A shared lock is refused only while another descriptor holds the
  // exclusive one.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void removeUnlessHeld(const std::string& path) {
  const int fd = openToLookAt(path);
  if (fd < 0) return;
  struct stat opened, named;
  // Held from here, so no run can take it until it is gone; removed only
  // while its name still leads to the file whose lock was taken, and is a
  // regular file.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    ::unlink(path.c_str());
  ::close(fd);
}

std::vector<std::string> namesStartingWith(const std::string& directory, const std::string& start) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.compare(0, start.size(), start) == 0) names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

}  // namespace detail
}  // namespace vorn_platform
