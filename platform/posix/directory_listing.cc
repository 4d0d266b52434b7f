// 64-bit st_mtime where time_t has 32 bits by default (glibc on i686); no
// time_t crosses this file's interface.
#define _TIME_BITS 64

#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "posix/status_of_stat.h"
#include "posix/tree_directory_handle.h"

namespace vorn_platform {

namespace {

// The target of the link `name` in the directory `directory`. readlinkat()
// says nothing of the length: a target that fills the buffer may have been
// cut, so the buffer grows until one does not. False with errno set.
bool readLinkAt(int directory, const char* name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlinkat(directory, name, buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Lists the directory open in `fd`, which this takes over.
DirectoryListing listOpened(int fd, std::vector<DirectoryEntry>& entries) {
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return DirectoryListing::kFailed;
  }
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(directory);
    if (found == nullptr) break;
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) continue;
    DirectoryEntry entry;
    entry.name = found->d_name;
    struct stat child {};
    if (::fstatat(::dirfd(directory), found->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.error = errno;
    } else {
      entry.status = statusOfStat(child);
      entry.special = S_ISFIFO(child.st_mode)   ? "FIFO"
                      : S_ISSOCK(child.st_mode) ? "socket"
                      : S_ISCHR(child.st_mode)  ? "character device"
                      : S_ISBLK(child.st_mode)  ? "block device"
                                                : nullptr;
      if (entry.status.kind == FileKind::kLink &&
          !readLinkAt(::dirfd(directory), found->d_name, entry.linkTarget))
        entry.error = errno;
    }
    entries.push_back(std::move(entry));
  }
  const int readError = errno;
  ::closedir(directory);
  errno = readError;
  return readError == 0 ? DirectoryListing::kListed : DirectoryListing::kFailed;
}

}  // namespace

DirectoryListing listDirectory(const std::string& path, const FileIdentity& listed, bool followLink,
                               std::vector<DirectoryEntry>& entries) {
  // O_NOFOLLOW: a link at the path fails with ELOOP; O_DIRECTORY: anything
  // else but a directory with ENOTDIR, before it is opened.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0)
    return (errno == ELOOP && !followLink) || errno == ENOTDIR ? DirectoryListing::kReplaced
                                                               : DirectoryListing::kFailed;
  struct stat info {};
  switch (keepIfListed(fd, listed, S_IFDIR, info)) {
    case OpenedFile::kListed:
      return listOpened(fd, entries);
    case OpenedFile::kOther:
      return DirectoryListing::kReplaced;
    case OpenedFile::kFailed:
      break;
  }
  return DirectoryListing::kFailed;
}

DirectoryListing listDirectory(const TreeDirectories::Directory& directory,
                               std::vector<DirectoryEntry>& entries) {
  int fd = -1;
  {
    const DirectoryHandle handle(directory);
    switch (handle.outcome()) {
      case HandleOpen::kOpened:
        break;
      case HandleOpen::kReplaced:
        return DirectoryListing::kReplaced;
      case HandleOpen::kFailed:
        return DirectoryListing::kFailed;
    }
    // A description of its own, read from its start, which the listing
    // closes: the kept handle stays for what is opened in the directory.
    fd = ::openat(handle.fd(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return DirectoryListing::kFailed;
  return listOpened(fd, entries);
}

}  // namespace vorn_platform
