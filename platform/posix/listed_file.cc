// 64-bit st_mtime where time_t has 32 bits by default (glibc on i686):
// fstat() would fail on a file of 2100 otherwise. No time_t crosses this
// file's interface.
#define _TIME_BITS 64

#include "platform/listed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/status_of_stat.h"
#include "posix/tree_directory_handle.h"

namespace vorn_platform {

namespace {

// O_NONBLOCK: a FIFO opens at once instead of waiting for a writer (and is
// then refused below); O_NOCTTY: a terminal put there does not become the
// process's own; O_NOFOLLOW: a link at the last component fails with ELOOP.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// What keepIfListed() found, as a listed file's open tells it.
ListedFileOpen asListedFileOpen(OpenedFile opened) {
  switch (opened) {
    case OpenedFile::kListed:
      return ListedFileOpen::kOpened;
    case OpenedFile::kOther:
      return ListedFileOpen::kReplaced;
    case OpenedFile::kFailed:
      break;
  }
  return ListedFileOpen::kFailed;
}

// The stream of the file open in `fd` (which this takes over), when it is
// the regular file `listed`.
ListedFileOpen streamOf(int fd, const FileIdentity& listed, std::FILE** stream) {
  // The same file as listed, by device and inode: a file renamed into the
  // place, or one reached through a directory swapped for a link, is not.
  struct stat info {};
  const ListedFileOpen checked = asListedFileOpen(keepIfListed(fd, listed, S_IFREG, info));
  if (checked != ListedFileOpen::kOpened) return checked;
  // Reads of a regular file never block; the flag goes all the same, so the
  // stream reads as any other.
  if (::fcntl(fd, F_SETFL, kOpenFlags & ~O_NONBLOCK) == 0) {
    *stream = ::fdopen(fd, "rb");
    if (*stream != nullptr) return ListedFileOpen::kOpened;
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ListedFileOpen::kFailed;
}

// The descriptor of `path` in `fd`, or why there is none.
ListedFileOpen openDescriptor(const std::string& path, bool followLink, int& fd) {
  fd = ::open(path.c_str(), kOpenFlags | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno == ELOOP && !followLink ? ListedFileOpen::kReplaced : ListedFileOpen::kFailed;
  return ListedFileOpen::kOpened;
}

// The descriptor of `name` in `directory`'s handle, which is held only for
// the open, or why there is none.
ListedFileOpen openDescriptor(const TreeDirectories::Directory& directory, const std::string& name, int& fd) {
  const DirectoryHandle handle(directory);
  switch (handle.outcome()) {
    case HandleOpen::kOpened:
      break;
    case HandleOpen::kReplaced:
      return ListedFileOpen::kReplaced;
    case HandleOpen::kFailed:
      return ListedFileOpen::kFailed;
  }
  fd = ::openat(handle.fd(), name.c_str(), kOpenFlags | O_NOFOLLOW);
  if (fd < 0) return errno == ELOOP ? ListedFileOpen::kReplaced : ListedFileOpen::kFailed;
  return ListedFileOpen::kOpened;
}

// Reads the file open in `fd` (which this closes) as readListedFile()
// says, through the descriptor itself: no stream to make, and O_NONBLOCK
// left on, as it changes nothing for a regular file, which is all that is
// read here.
ListedFileOpen readWhole(int fd, const FileIdentity& listed, unsigned char* data, std::size_t capacity,
                         std::size_t enough, std::size_t& got, FileStatus& after) {
  struct stat info {};
  ListedFileOpen outcome = asListedFileOpen(keepIfListed(fd, listed, S_IFREG, info));
  if (outcome != ListedFileOpen::kOpened) return outcome;
  do {
    const ssize_t step = ::read(fd, data + got, capacity - got);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) outcome = ListedFileOpen::kFailed;
    if (step <= 0) break;
    got += static_cast<std::size_t>(step);
  } while (got < enough);
  if (outcome == ListedFileOpen::kOpened) {
    if (::fstat(fd, &info) == 0)
      after = statusOfStat(info);
    else
      outcome = ListedFileOpen::kFailed;
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return outcome;
}

}  // namespace

ListedFileOpen openListedFile(const std::string& path, const FileIdentity& listed, bool followLink,
                              std::FILE** stream) {
  int fd = -1;
  const ListedFileOpen opened = openDescriptor(path, followLink, fd);
  return opened == ListedFileOpen::kOpened ? streamOf(fd, listed, stream) : opened;
}

ListedFileOpen openListedFile(const TreeDirectories::Directory& directory, const std::string& name,
                              const FileIdentity& listed, std::FILE** stream) {
  int fd = -1;
  const ListedFileOpen opened = openDescriptor(directory, name, fd);
  return opened == ListedFileOpen::kOpened ? streamOf(fd, listed, stream) : opened;
}

ListedFileOpen readListedFile(const std::string& path, const FileIdentity& listed, bool followLink,
                              unsigned char* data, std::size_t capacity, std::size_t enough, std::size_t& got,
                              FileStatus& after) {
  got = 0;
  int fd = -1;
  const ListedFileOpen opened = openDescriptor(path, followLink, fd);
  return opened == ListedFileOpen::kOpened ? readWhole(fd, listed, data, capacity, enough, got, after)
                                           : opened;
}

ListedFileOpen readListedFile(const TreeDirectories::Directory& directory, const std::string& name,
                              const FileIdentity& listed, unsigned char* data, std::size_t capacity,
                              std::size_t enough, std::size_t& got, FileStatus& after) {
  got = 0;
  int fd = -1;
  const ListedFileOpen opened = openDescriptor(directory, name, fd);
  return opened == ListedFileOpen::kOpened ? readWhole(fd, listed, data, capacity, enough, got, after)
                                           : opened;
}

bool statusOfOpenFile(std::FILE* stream, FileStatus& status) {
  struct stat info {};
  if (::fstat(::fileno(stream), &info) != 0) return false;
  status = statusOfStat(info);
  return true;
}

}  // namespace vorn_platform
