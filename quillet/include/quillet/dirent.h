// Dirent: questions about directory entries.
#ifndef QUILLET_DIRENT_H_
#define QUILLET_DIRENT_H_

#include "quillet/export.h"
#include "quillet/path.h"

namespace nimbo_core_library {

class QUILLET_EXPORT Dirent {
 public:
  // True when an entry of any kind (file, directory, link, even a dangling
  // link) exists at the path itself. Links are not followed. False for an
  // empty path and when the entry cannot be examined. Thread-safe.
  static bool exists(const Path& path);
};

}  // namespace nimbo_core_library

#endif  // QUILLET_DIRENT_H_
