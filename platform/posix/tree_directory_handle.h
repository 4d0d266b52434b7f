// A handle on one directory of a tree (tree_directories.h), held while a
// listing or an open goes through it: taken from the directories' few open
// handles, or opened again from the nearest one still open, name by name.
#ifndef VORN_PLATFORM_POSIX_TREE_DIRECTORY_HANDLE_H_
#define VORN_PLATFORM_POSIX_TREE_DIRECTORY_HANDLE_H_

#include "platform/tree_directories.h"

namespace vorn_platform {

// What became of opening a directory handle.
enum class HandleOpen {
  kOpened,
  kFailed,    // errno is set
  kReplaced,  // the directory, or one above it, is not the one listed
};

class DirectoryHandle {
 public:
  explicit DirectoryHandle(const TreeDirectories::Directory& directory);
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle();  // gives the handle back, which may stay open for later

  HandleOpen outcome() const { return outcome_; }
  // The directory's descriptor while this lives. REQUIRES: outcome() is kOpened.
  int fd() const { return fd_; }

 private:
  const TreeDirectories::Directory& directory_;
  HandleOpen outcome_;
  int fd_ = -1;
};

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_POSIX_TREE_DIRECTORY_HANDLE_H_
