#include "quillet/dirent.h"

#include "platform/file_tree.h"

namespace nimbo_core_library {

bool Dirent::exists(const Path& path) {
  if (path.empty()) return false;
  vorn_platform::FileInfo info;
  return vorn_platform::examinePath(path.text(), false, info) && info.type != vorn_platform::FileType::kNone;
}

}  // namespace nimbo_core_library
