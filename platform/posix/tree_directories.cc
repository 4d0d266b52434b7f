// 64-bit st_mtime where time_t has 32 bits by default (glibc on i686); no
// time_t crosses this file's interface.
#define _TIME_BITS 64

#include "platform/tree_directories.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>

#include "posix/status_of_stat.h"
#include "posix/tree_directory_handle.h"

namespace vorn_platform {

struct TreeDirectories::Directory {
  State* state = nullptr;
  const Directory* parent = nullptr;  // null at a tree's top
  std::string name;                   // in the parent; a top's path
  FileIdentity identity;
  bool followLink = false;  // a top named through a link
  // Its handle while open, under the state's lock.
  mutable int fd = -1;
  mutable unsigned users = 0;         // handles held on it now
  mutable std::uint64_t lastUse = 0;  // when it was last taken
};

struct TreeDirectories::State {
  std::deque<Directory> directories;  // stable addresses as it grows
  std::mutex lock;
  std::vector<const Directory*> open;  // those whose handle is open
  std::size_t capacity = 32;
  std::uint64_t clock = 0;
};

namespace {

using Directory = TreeDirectories::Directory;
using State = TreeDirectories::State;

// A sixteenth of the descriptors the process may have, 2 to 32: the rest
// stay for the files being read, the archive and the caller's own.
std::size_t handleCapacity() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 32;
  return static_cast<std::size_t>(std::clamp<rlim_t>(limit.rlim_cur / 16, 2, 32));
}

void closeHandle(State& state, const Directory& directory) {
  ::close(directory.fd);
  directory.fd = -1;
  state.open.erase(std::find(state.open.begin(), state.open.end(), &directory));
}

// Closes the least recently used handles that nobody holds, until no more
// than `keep` are open (or every one left is held).
void closeIdle(State& state, std::size_t keep) {
  while (state.open.size() > keep) {
    const Directory* oldest = nullptr;
    for (const Directory* open : state.open)
      if (open->users == 0 && (oldest == nullptr || open->lastUse < oldest->lastUse)) oldest = open;
    if (oldest == nullptr) return;
    closeHandle(state, *oldest);
  }
}

// Opens `directory` itself, by its path at a top, else by its name in its
// parent's open handle `parentFd`, never through a link below a top; and
// checks that it is the directory listed.
HandleOpen openOne(const Directory& directory, int parentFd, int& fd) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
  const bool follow = directory.parent == nullptr && directory.followLink;
  fd = directory.parent == nullptr ? ::open(directory.name.c_str(), flags | (follow ? 0 : O_NOFOLLOW))
                                   : ::openat(parentFd, directory.name.c_str(), flags | O_NOFOLLOW);
  if (fd < 0)
    return (errno == ELOOP && !follow) || errno == ENOTDIR ? HandleOpen::kReplaced : HandleOpen::kFailed;
  struct stat info {};
  switch (keepIfListed(fd, directory.identity, S_IFDIR, info)) {
    case OpenedFile::kListed:
      return HandleOpen::kOpened;
    case OpenedFile::kOther:
      fd = -1;
      return HandleOpen::kReplaced;
    case OpenedFile::kFailed:
      break;
  }
  fd = -1;
  return HandleOpen::kFailed;
}

// openOne(), once more after letting go of every idle handle when the
// process ran out of descriptors.
HandleOpen openOneWithin(State& state, const Directory& directory, int parentFd, int& fd) {
  HandleOpen outcome = openOne(directory, parentFd, fd);
  if (outcome == HandleOpen::kFailed && (errno == EMFILE || errno == ENFILE)) {
    closeIdle(state, 0);
    outcome = openOne(directory, parentFd, fd);
  }
  return outcome;
}

void take(State& state, const Directory& directory) {
  ++directory.users;
  directory.lastUse = ++state.clock;
}

}  // namespace

DirectoryHandle::DirectoryHandle(const Directory& directory) : directory_(directory) {
  State& state = *directory.state;
  const std::lock_guard<std::mutex> guard(state.lock);
  // The chain from the nearest directory with an open handle (or the top)
  // down to this one, opened name by name, each held while the next is
  // opened in it.
  std::vector<const Directory*> chain;
  const Directory* held = &directory;
  for (; held->fd < 0 && held->parent != nullptr; held = held->parent) chain.push_back(held);
  if (held->fd < 0) {
    int fd = -1;
    outcome_ = openOneWithin(state, *held, -1, fd);
    if (outcome_ != HandleOpen::kOpened) return;
    held->fd = fd;
    state.open.push_back(held);
  }
  take(state, *held);
  for (auto next = chain.rbegin(); next != chain.rend(); ++next) {
    int fd = -1;
    const HandleOpen outcome = openOneWithin(state, **next, held->fd, fd);
    if (outcome == HandleOpen::kOpened) {
      (*next)->fd = fd;
      state.open.push_back(*next);
      take(state, **next);
    }
    --held->users;
    if (outcome != HandleOpen::kOpened) {
      const int saved = errno;
      closeIdle(state, state.capacity);
      errno = saved;
      outcome_ = outcome;
      return;
    }
    held = *next;
    closeIdle(state, state.capacity);
  }
  closeIdle(state, state.capacity);
  outcome_ = HandleOpen::kOpened;
  fd_ = directory.fd;
}

DirectoryHandle::~DirectoryHandle() {
  if (outcome_ != HandleOpen::kOpened) return;
  const int saved = errno;
  State& state = *directory_.state;
  const std::lock_guard<std::mutex> guard(state.lock);
  --directory_.users;
  closeIdle(state, state.capacity);
  errno = saved;
}

TreeDirectories::TreeDirectories() : state_(new State) { state_->capacity = handleCapacity(); }

TreeDirectories::~TreeDirectories() {
  for (const Directory* open : state_->open) ::close(open->fd);
}

const TreeDirectories::Directory* TreeDirectories::top(const std::string& path, const FileIdentity& identity,
                                                       bool followLink) {
  Directory& directory = state_->directories.emplace_back();
  directory.state = state_.get();
  directory.name = path;
  directory.identity = identity;
  directory.followLink = followLink;
  return &directory;
}

const TreeDirectories::Directory* TreeDirectories::child(const Directory& parent, const std::string& name,
                                                         const FileIdentity& identity) {
  Directory& directory = state_->directories.emplace_back();
  directory.state = state_.get();
  directory.parent = &parent;
  directory.name = name;
  directory.identity = identity;
  return &directory;
}

}  // namespace vorn_platform
