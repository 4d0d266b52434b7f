// Walking trees of files by name: how names join into paths. (What is at a
// path is statPath(), file_status.h; a directory's entries are listed by
// listDirectory(), directory_listing.h.) Names are 8-bit texts: bytes on
// POSIX, the process's ANSI code page on Windows.
#ifndef VORN_PLATFORM_FILE_TREE_H_
#define VORN_PLATFORM_FILE_TREE_H_

#include <string>

namespace vorn_platform {

// `name` inside `directory`, joined with the system's separator unless the
// directory already ends with one.
std::string childPath(const std::string& directory, const std::string& name);

// The absolute form of `path`, with "." and ".." resolved as text (links
// are not looked at), and its last component ("" for a root). False with
// errno set.
bool absolutePath(const std::string& path, std::string& absolute, std::string& lastComponent);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_TREE_H_
