#include "items/name_clash.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "items/name_checks.h"
#include "platform/entry_names.h"

namespace dzip_writer {

namespace {

// Names are kept in blocks of this size, a longer one in a block of its own.
constexpr std::size_t kBlockSize = 64 << 10;

bool isDirectoryName(std::string_view name) { return !name.empty() && name.back() == '/'; }

std::string key(std::string_view name) { return vorn_platform::entryNameIgnoringCase(std::string(name)); }

// The name up to its last '/' ("" without one): the deepest of the paths
// the name makes directories of (a directory's name makes one of itself).
std::string_view folderOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

// True when `path` is `folder` or one of the folders above it.
bool isAtOrAbove(std::string_view path, std::string_view folder) {
  return folder.compare(0, path.size(), path) == 0 &&
         (folder.size() == path.size() || (folder.size() > path.size() && folder[path.size()] == '/'));
}

}  // namespace

std::string_view FileDirectoryClashes::keep(std::string_view text) {
  if (text.size() > blockLeft_) {
    const std::size_t size = std::max(kBlockSize, text.size());
    blocks_.emplace_back(new char[size]);
    blockLeft_ = size;
  }
  char* at = blocks_.back().get() + (text.size() > kBlockSize ? 0 : kBlockSize - blockLeft_);
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  blockLeft_ -= text.size();
  return std::string_view(at, text.size());
}

std::string FileDirectoryClashes::originOf(const Noted& noted) const {
  return noted.fromSource ? "from " + quoted(*noted.origin) : *noted.origin;
}

void FileDirectoryClashes::add(std::string_view name, const std::string& origin) {
  if (origins_.empty() || origins_.back() != origin) origins_.push_back(origin);
  addFrom(Noted{keep(name), &origins_.back()}, key(name));
}

bool FileDirectoryClashes::admits(std::string_view name, const std::string& origin, Failure& failure) const {
  return admitsFrom(name, Noted{name, &origin}, key(name), failure);
}

bool FileDirectoryClashes::join(std::string_view name, const std::string& source, Failure& failure) {
  const std::string folded = key(name);
  const Names& same = isDirectoryName(name) ? joinedFolders_ : files_;
  const auto before = same.find(isDirectoryName(name) ? name : std::string_view(folded));
  if (before != same.end() && before->second.fromSource && before->second.name == name)
    return failure.set(DZIP_E_NAME_CLASH, quoted(*before->second.origin) + " and " + quoted(source) +
                                              " would both be stored as " + entryInQuotes(std::string(name)));
  if (!admitsFrom(name, Noted{name, &source, true}, folded, failure)) return false;
  const Noted noted{keep(name), &source, true};
  if (isDirectoryName(name)) joinedFolders_.emplace(noted.name, noted);
  addFrom(noted, folded);
  return true;
}

void FileDirectoryClashes::addFrom(const Noted& noted, const std::string& folded) {
  const std::string_view name = noted.name;
  if (!isDirectoryName(name)) {
    files_.emplace(folded == name ? name : keep(folded), noted);
    // A file at a folder admits() found free, or above it, makes it not free.
    if (freeFolderKey_ && isAtOrAbove(folded, *freeFolderKey_)) {
      freeFolder_.reset();
      freeFolderKey_.reset();
    }
  }
  // The entries of one folder come one after another: its folders are
  // noted once.
  const std::string_view folder = folderOf(name);
  if (addedFolder_ == folder) return;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const std::string path = key(name.substr(0, slash));
    if (directories_.find(path) == directories_.end()) directories_.emplace(keep(path), noted);
  }
  addedFolder_ = std::string(folder);
}

bool FileDirectoryClashes::admitsFrom(std::string_view name, const Noted& origin, const std::string& folded,
                                      Failure& failure) const {
  // Entry names as messages show them (on Windows in the code page).
  const auto both = [&](const Noted& other) {
    return "cannot store both " + entryInQuotes(std::string(other.name)) + " (" + originOf(other) + ") and " +
           entryInQuotes(std::string(name)) + " (" + originOf(origin) + "): ";
  };
  const auto clash = [&](const Noted& other, std::string_view path) {
    return failure.set(DZIP_E_NAME_CLASH, both(other) + entryInQuotes(std::string(path)) +
                                              " would be both a file and a directory");
  };
  if (!isDirectoryName(name)) {
    const auto directory = directories_.find(folded);
    if (directory != directories_.end()) return clash(directory->second, name);
    const auto file = files_.find(folded);
    if (file != files_.end() && file->second.name != name)
      return failure.set(
          DZIP_E_NAME_CLASH,
          both(file->second) + "the names differ only in case, and Windows takes them for one");
  }
  // Folders found free of files stay free until a file is noted there.
  const std::string_view folder = folderOf(name);
  if (freeFolder_ == folder) return true;
  std::string foldedFolder = key(folder);
  if (freeFolderKey_ == foldedFolder) return true;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const auto file = files_.find(key(name.substr(0, slash)));
    if (file != files_.end()) return clash(file->second, file->second.name);
  }
  freeFolder_ = std::string(folder);
  freeFolderKey_ = std::move(foldedFolder);
  return true;
}

}  // namespace dzip_writer
