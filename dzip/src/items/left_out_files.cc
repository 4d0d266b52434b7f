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

// Whether `name` is `base` followed by ".vorn-pack-XXXXXX", by
// ".dzip-XXXXXX.part", or by both in that order.
bool workingNameOf(const std::string& base, const std::string& name) {
  if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) return false;
  std::size_t at = base.size();
  const bool staged = takeTag(name, at, ".vorn-pack-");
  if (at == name.size()) return staged;
  return takeTag(name, at, ".dzip-") && name.compare(at, std::string::npos, ".part") == 0;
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
  beside.name = name;
  if (identityOf(absolute.substr(0, absolute.size() - name.size()), beside.folder))
    beside_.push_back(std::move(beside));
}

bool LeftOutFiles::holds(const std::string& path) const {
  if (files_.empty()) return false;  // the common case costs no look-up
  vorn_platform::FileIdentity identity;
  return identityOf(path, identity) && std::find(files_.begin(), files_.end(), identity) != files_.end();
}

bool LeftOutFiles::isWorkingFile(const vorn_platform::FileIdentity& folder, const std::string& name) const {
  for (const Beside& beside : beside_)
    if (beside.folder == folder && workingNameOf(beside.name, name)) return true;
  return false;
}

}  // namespace dzip_writer
