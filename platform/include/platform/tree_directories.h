// The directories of the trees one walk goes through, each known by its
// name in the directory above it, so that what lies inside a tree is listed,
// described, read as a link and opened relative to a directory handle: on
// POSIX openat(), fdopendir(), fstatat() and readlinkat(), so that no path
// longer than one name reaches the kernel below a tree's top, however deep
// the tree. Only a tree's top is opened by its path. On Windows, which
// opens every path through its wide \\?\ form, a directory keeps its path.
//
// The handles are not kept one per directory: a few stay open, the most
// recently used, at most a sixteenth of the process's descriptor limit (2
// to 32), and a directory whose handle was closed is opened again from the
// nearest one still open, name by name down the chain, each checked to be
// the directory that was listed. So a tree of any size or depth holds a few
// descriptors, while the files in it are read later on other threads.
//
// Thread rules: add directories (top(), child()) on one thread, before the
// others use them; listDirectory() and openListedFile() below may then run
// on any threads at once. A Directory lives as long as the TreeDirectories
// that gave it, which closes every handle when destroyed.
#ifndef VORN_PLATFORM_TREE_DIRECTORIES_H_
#define VORN_PLATFORM_TREE_DIRECTORIES_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/file_status.h"
#include "platform/listed_file.h"

namespace vorn_platform {

class TreeDirectories {
 public:
  struct Directory;  // one directory of a tree, opaque

  TreeDirectories();
  ~TreeDirectories();
  TreeDirectories(const TreeDirectories&) = delete;  // directories point back at it
  TreeDirectories& operator=(const TreeDirectories&) = delete;

  // The top of a tree: the directory at `path`, which statPath() described
  // as `identity` (following a link there when `followLink`).
  const Directory* top(const std::string& path, const FileIdentity& identity, bool followLink);
  // The directory `name` in `parent`, as the listing of `parent` described it.
  const Directory* child(const Directory& parent, const std::string& name, const FileIdentity& identity);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Lists `directory` as listDirectory(path, ...) does (directory_listing.h),
// each entry described through the directory's handle; kReplaced when the
// directory, or one on the chain above it up to the tree's top, is no longer
// the one that was listed.
DirectoryListing listDirectory(const TreeDirectories::Directory& directory,
                               std::vector<DirectoryEntry>& entries);

// Opens `name`, an entry of `directory`, as openListedFile(path, listed,
// false, stream) does (listed_file.h): never through a link, never waiting
// on a FIFO, and only when it is still the regular file `listed`; kReplaced
// also when a directory on the chain above it was replaced.
ListedFileOpen openListedFile(const TreeDirectories::Directory& directory, const std::string& name,
                              const FileIdentity& listed, std::FILE** stream);

// Reads `name`, an entry of `directory`, as readListedFile(path, listed,
// false, ...) does (listed_file.h), opened as openListedFile() above opens it.
ListedFileOpen readListedFile(const TreeDirectories::Directory& directory, const std::string& name,
                              const FileIdentity& listed, unsigned char* data, std::size_t capacity,
                              std::size_t enough, std::size_t& got, FileStatus& after);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_TREE_DIRECTORIES_H_
