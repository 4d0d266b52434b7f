#include "platform/working_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "new_file.h"
#include "platform/file_system.h"
#include "working_file_hold.h"

namespace vorn_platform {

namespace {

// The tag of this version's working files, and the random characters in it
// (those of createUniqueFile()).
constexpr char kMarker[] = ".vorn-";
constexpr char kSuffix[] = ".part";
constexpr int kRandomCharacters = 6;
constexpr char kRandomAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";

// Whether `name` continues at `at` with `tag` and six random characters;
// moves `at` past them when it does.
bool takeTag(const std::string& name, std::size_t& at, const char* tag) {
  const std::size_t length = std::strlen(tag);
  if (name.compare(at, length, tag) != 0 || name.size() < at + length + kRandomCharacters) return false;
  for (std::size_t i = at + length; i < at + length + kRandomCharacters; ++i)
    if (name[i] == '\0' || std::strchr(kRandomAlphabet, name[i]) == nullptr) return false;
  at += length + kRandomCharacters;
  return true;
}

// Whether `name` continues at `at` with one or more working tags and
// nothing else: ".vorn-XXXXXX.part", and those earlier versions made,
// ".dzip-XXXXXX.part" (the writer's) and ".vorn-pack-XXXXXX" (the tool's),
// in any order.
bool onlyTagsFrom(const std::string& name, std::size_t at) {
  std::size_t tags = 0;
  while (at < name.size()) {
    std::size_t next = at;
    if (takeTag(name, next, ".vorn-pack-")) {
    } else if ((next = at, takeTag(name, next, kMarker)) || (next = at, takeTag(name, next, ".dzip-"))) {
      if (name.compare(next, std::strlen(kSuffix), kSuffix) != 0) return false;
      next += std::strlen(kSuffix);
    } else {
      return false;
    }
    at = next;
    ++tags;
  }
  return tags > 0;
}

// Where the working tags of `name` begin; npos when it has none.
std::size_t tagsStart(const std::string& name) {
  for (std::size_t at = 1; at < name.size(); ++at)
    if (name[at] == '.' && onlyTagsFrom(name, at)) return at;
  return std::string::npos;
}

}  // namespace

bool isWorkingFileName(const std::string& path) {
  return tagsStart(path.substr(detail::nameStart(path))) != std::string::npos;
}

std::string workingFileTarget(const std::string& path) {
  const std::size_t start = detail::nameStart(path);
  const std::size_t tags = tagsStart(path.substr(start));
  return tags == std::string::npos ? path : path.substr(0, start + tags);
}

bool isWorkingFileOf(const std::string& name, const std::string& target) {
  const std::size_t start = detail::nameStart(target);
  const std::size_t length = target.size() - start;
  // The target's whole name and its tags, as nearly every working file is.
  if (name.size() > length && name.compare(0, length, target, start, length) == 0 &&
      onlyTagsFrom(name, length))
    return true;
  // The target's name cut short: only where the whole name would not fit
  // in one name of the folder (cut at a character boundary, a few bytes
  // short of the limit at most).
  const std::size_t tags = tagsStart(name);
  return tags != std::string::npos && tags < length && target.compare(start, tags, name, 0, tags) == 0 &&
         name.size() + 4 > detail::longestName(target.substr(0, start));
}

bool isHeldWorkingFile(const std::string& path) { return isWorkingFileName(path) && detail::isHeld(path); }

void removeLeftoverWorkingFiles(const std::string& target) {
  try {
    const std::size_t start = detail::nameStart(target);
    const std::string folder = target.substr(0, start);
    // Every working name begins with the target's name or a cut of it at
    // least a character long.
    if (start == target.size()) return;
    for (const std::string& name : detail::namesStartingWith(folder, target.substr(start, 1)))
      if (isWorkingFileOf(name, target)) detail::removeUnlessHeld(folder + name);
  } catch (const std::bad_alloc&) {
    // Left for a later run.
  }
}

bool WorkingFile::create(const std::string& target, NewFilePermissions permissions) {
  remove();
  removeLeftoverWorkingFiles(target);
  std::string prefix;
  try {
    prefix = detail::besidePrefix(target, kMarker, kRandomCharacters, kSuffix);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  std::intptr_t hold = detail::kNoHold;
  const std::string name =
      detail::createUnderUniqueName(prefix, kRandomCharacters, kSuffix, [&](const std::string& candidate) {
        hold = detail::createHeldFile(candidate, permissions);
        return hold != detail::kNoHold;
      });
  if (name.empty()) return false;
  path_ = name;
  hold_ = hold;
  return true;
}

bool WorkingFile::moveOver(const std::string& target, bool nothingToKeep) {
  if (path_.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!(nothingToKeep ? replaceWorkingFile(path_, target) : replaceFile(path_, target))) return false;
  path_.clear();
  const int saved = errno;
  detail::releaseHold(hold_);
  errno = saved;
  hold_ = detail::kNoHold;
  return true;
}

void WorkingFile::remove() {
  const int saved = errno;
  if (!path_.empty()) deleteFile(path_);
  path_.clear();
  if (hold_ != detail::kNoHold) detail::releaseHold(hold_);
  hold_ = detail::kNoHold;
  errno = saved;
}

void WorkingFile::removeForStop() const {
  if (!path_.empty()) deleteFile(path_);
}

}  // namespace vorn_platform
