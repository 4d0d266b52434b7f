#include "items/name_clash.h"

#include <utility>

#include "items/name_checks.h"
#include "platform/entry_names.h"

namespace dzip_writer {

namespace {

bool isDirectoryName(const std::string& name) { return !name.empty() && name.back() == '/'; }

std::string key(const std::string& name) { return vorn_platform::entryNameIgnoringCase(name); }

// The name up to its last '/' ("" without one): the deepest of the paths
// the name makes directories of (a directory's name makes one of itself).
std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// True when `path` is `folder` or one of the folders above it.
bool isAtOrAbove(const std::string& path, const std::string& folder) {
  return folder.compare(0, path.size(), path) == 0 &&
         (folder.size() == path.size() || (folder.size() > path.size() && folder[path.size()] == '/'));
}

}  // namespace

void FileDirectoryClashes::add(const std::string& name, const std::string& origin) {
  if (origins_.empty() || origins_.back() != origin) origins_.push_back(origin);
  const Noted noted{name, origins_.size() - 1};
  if (!isDirectoryName(name)) {
    const std::string folded = key(name);
    files_.emplace(folded, noted);
    // A file at a folder admits() found free, or above it, makes it not free.
    if (freeFolder_ && isAtOrAbove(folded, *freeFolder_)) freeFolder_.reset();
  }
  // The entries of one folder come one after another: its folders are
  // noted once.
  std::string folder = folderOf(name);
  if (addedFolder_ == folder) return;
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    directories_.emplace(key(name.substr(0, slash)), noted);
  addedFolder_ = std::move(folder);
}

bool FileDirectoryClashes::admits(const std::string& name, const std::string& origin,
                                  Failure& failure) const {
  // Entry names as messages show them (on Windows in the code page).
  const auto both = [&](const Noted& other) {
    return "cannot store both " + entryInQuotes(other.name) + " (" + origins_[other.origin] + ") and " +
           entryInQuotes(name) + " (" + origin + "): ";
  };
  const auto clash = [&](const Noted& other, const std::string& path) {
    return failure.set(DZIP_E_NAME_CLASH,
                       both(other) + entryInQuotes(path) + " would be both a file and a directory");
  };
  if (!isDirectoryName(name)) {
    const std::string folded = key(name);
    const auto directory = directories_.find(folded);
    if (directory != directories_.end()) return clash(directory->second, name);
    const auto file = files_.find(folded);
    if (file != files_.end() && file->second.name != name)
      return failure.set(
          DZIP_E_NAME_CLASH,
          both(file->second) + "the names differ only in case, and Windows takes them for one");
  }
  // Folders found free of files stay free until a file is noted there.
  const std::string folder = folderOf(name);
  std::string foldedFolder = key(folder);
  if (freeFolder_ == foldedFolder) return true;
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const auto file = files_.find(key(name.substr(0, slash)));
    if (file != files_.end()) return clash(file->second, file->second.name);
  }
  freeFolder_ = std::move(foldedFolder);
  return true;
}

}  // namespace dzip_writer
