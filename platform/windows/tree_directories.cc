/*
 * Keeps the directories of a tree walk as paths with their identities, and passes both on to the
 * path-based functions for listing, opening and reading. A walk starts with top() and goes down
 * with child(), which builds on the parent's stored path. The pointers they return belong to the
 * TreeDirectories object and must not be used after it is gone.
 */
#include "platform/tree_directories.h"

#include <deque>

#include "platform/file_tree.h"

namespace vorn_platform {

// Windows opens every path through its wide \\?\ form, whatever its
// length: a directory keeps its path, and what is in it is opened by path.
struct TreeDirectories::Directory {
  std::string path;
  FileIdentity identity;
  bool followLink = false;
};

struct TreeDirectories::State {
  // Entries are not removed during a walk, so a parent stays usable while its children are added.
  std::deque<Directory> directories;  // stable addresses as it grows
};

TreeDirectories::TreeDirectories() : state_(new State) {}

TreeDirectories::~TreeDirectories() = default;

const TreeDirectories::Directory* TreeDirectories::top(const std::string& path, const FileIdentity& identity,
                                                       bool followLink) {
  state_->directories.push_back(Directory{path, identity, followLink});
  return &state_->directories.back();
}

const TreeDirectories::Directory* TreeDirectories::child(const Directory& parent, const std::string& name,
                                                         const FileIdentity& identity) {
  // Only a top directory may be reached through a link; below it links are not followed.
  state_->directories.push_back(Directory{childPath(parent.path, name), identity, false});
  return &state_->directories.back();
}

DirectoryListing listDirectory(const TreeDirectories::Directory& directory,
                               std::vector<DirectoryEntry>& entries) {
  return listDirectory(directory.path, directory.identity, directory.followLink, entries);
}

// On kOpened the caller must close `*stream`; kReplaced means that the name no longer leads to the
// file `listed`.
ListedFileOpen openListedFile(const TreeDirectories::Directory& directory, const std::string& name,
                              const FileIdentity& listed, std::FILE** stream) {
  return openListedFile(childPath(directory.path, name), listed, false, stream);
}

ListedFileOpen readListedFile(const TreeDirectories::Directory& directory, const std::string& name,
                              const FileIdentity& listed, unsigned char* data, std::size_t capacity,
                              std::size_t enough, std::size_t& got, FileStatus& after) {
  // The file is closed again before this returns, and `enough` has no effect on Windows.
  return readListedFile(childPath(directory.path, name), listed, false, data, capacity, enough, got, after);
}

}  // namespace vorn_platform
