#include "items/left_out_files.h"

#include <algorithm>
#include <cstring>

#include "platform/file_tree.h"

namespace dzip_writer {

namespace {

// The identity of what is at `path`, following links. False when nothing
// is there or it cannot be looked at, and for what has no identity (a
// device on Windows).
bool identityOf(const std::string& path, vorn_platform::FileIdentity& identity) {
  vorn_platform::FileStatus status;
  if (!vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, status) ||
      status.identity == vorn_platform::FileIdentity())
    return false;
  identity = status.identity;
  return true;
}

// How many random characters the working and staging names carry, and
// which (those of vorn_platform::createUniqueFile()).
constexpr std::size_t kRandomCharacters = 6;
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

// Whether `name` continues at `at` with one or more working or staging
// tags and nothing else: the tool's ".vorn-pack-XXXXXX", the library's
// ".vorn-XXXXXX.part" and the writer's ".dzip-XXXXXX.part", in any order
// (the tool stages through the library, which works through the writer).
bool onlyTagsFrom(const std::string& name, std::size_t at) {
  std::size_t tags = 0;
  while (at < name.size()) {
    std::size_t next = at;
    if (takeTag(name, next, ".vorn-pack-")) {
    } else if ((next = at, takeTag(name, next, ".vorn-")) || (next = at, takeTag(name, next, ".dzip-"))) {
      if (name.compare(next, 5, ".part") != 0) return false;
      next += 5;
    } else {
      return false;
    }
    at = next;
    ++tags;
  }
  return tags > 0;
}

// Whether `name` is `base` followed by working or staging tags.
bool workingNameOf(const std::string& base, const std::string& name) {
  return name.size() > base.size() && name.compare(0, base.size(), base) == 0 &&
         onlyTagsFrom(name, base.size());
}

// The name whose working file `name` is, when it is one (the library hands
// the writer its working file as the archive): its tags taken off.
std::string withoutTags(const std::string& name) {
  for (std::size_t at = 1; at < name.size(); ++at)
    if (name[at] == '.' && onlyTagsFrom(name, at)) return name.substr(0, at);
  return name;
}

}  // namespace

LeftOutFiles::LeftOutFiles(const std::string& archive, const std::vector<std::string>& others) {
  vorn_platform::FileIdentity identity;
  if (identityOf(archive, identity)) files_.push_back(identity);
  addBeside(archive);
  for (const std::string& path : others) {
    if (identityOf(path, identity)) files_.push_back(identity);
    addBeside(path);
  }
}

void LeftOutFiles::addBeside(const std::string& path) {
  // The archive need not exist yet; its directory must, for anything to be
  // beside it.
  std::string absolute, name;
  if (!vorn_platform::absolutePath(path, absolute, name) || name.empty()) return;
  Beside beside;
  beside.name = withoutTags(name);
  if (identityOf(absolute.substr(0, absolute.size() - name.size()), beside.folder))
    beside_.push_back(std::move(beside));
}

bool LeftOutFiles::holds(const vorn_platform::FileIdentity& identity) const {
  // A device on Windows has no identity, and is none of them.
  return identity != vorn_platform::FileIdentity() &&
         std::find(files_.begin(), files_.end(), identity) != files_.end();
}

bool LeftOutFiles::isWorkingFile(const vorn_platform::FileIdentity& folder, const std::string& name) const {
  for (const Beside& beside : beside_)
    if (beside.folder == folder && workingNameOf(beside.name, name)) return true;
  return false;
}

}  // namespace dzip_writer
