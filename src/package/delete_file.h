// Deleting an old archive before a package is written.
#ifndef VORN_SRC_PACKAGE_DELETE_FILE_H_
#define VORN_SRC_PACKAGE_DELETE_FILE_H_

#include "quillet/path.h"

namespace nimbo_core_library {
namespace vorn {

// Removes the file (or link) at `path`; returns false when it could not be
// removed. A directory, even an empty one, is refused and left in place.
bool deleteFile(const Path& path);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_PACKAGE_DELETE_FILE_H_
