// Items stored under their paths as given (vorn-pack --keep-paths), rather
// than under their last component.
#ifndef VORN_PLATFORM_KEPT_PATH_H_
#define VORN_PLATFORM_KEPT_PATH_H_

#include <string>

namespace vorn_platform {

// The entry name that keeps `path`: its components joined with '/', "."
// and empty components dropped ("./docs//a/" gives "docs/a"). Where the
// path holds the marker "/./" (as rsync's --relative has it), only what
// follows the last one is kept: "src/./lib/a.c" gives "lib/a.c", so a
// caller can read from a folder without storing its name. False when what
// is kept is absolute, has a ".." component or is empty. On Windows '\'
// separates too, and a drive ("C:") or a UNC start makes a path absolute.
bool keptPathName(const std::string& path, std::string& name);

// Whether `path` is absolute: it starts at a root ('/'; on Windows also a
// drive "C:" or '\').
bool isAbsolutePath(const std::string& path);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_KEPT_PATH_H_
