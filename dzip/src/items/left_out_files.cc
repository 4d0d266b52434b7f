#include "items/left_out_files.h"

#include <algorithm>

namespace dzip_writer {

LeftOutFiles::LeftOutFiles(const std::string& archive, const std::vector<std::string>& others) {
  vorn_platform::FileIdentity identity;
  if (vorn_platform::fileIdentity(archive, identity)) files_.push_back(identity);
  for (const std::string& path : others)
    if (vorn_platform::fileIdentity(path, identity)) files_.push_back(identity);
}

bool LeftOutFiles::holds(const std::string& path) const {
  if (files_.empty()) return false;  // the common case costs no look-up
  vorn_platform::FileIdentity identity;
  return vorn_platform::fileIdentity(path, identity) &&
         std::find(files_.begin(), files_.end(), identity) != files_.end();
}

}  // namespace dzip_writer
