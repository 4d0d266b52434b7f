#include "items/left_out_files.h"

#include <algorithm>

#include "platform/file_tree.h"
#include "platform/working_file.h"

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
  beside.target = vorn_platform::workingFileTarget(absolute);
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
    if (beside.folder == folder && vorn_platform::isWorkingFileOf(name, beside.target)) return true;
  return false;
}

}  // namespace dzip_writer
