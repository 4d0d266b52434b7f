// Walking trees of files by name: what is at a path, and how names join
// into paths. Names are 8-bit texts: bytes on
// POSIX, the process's ANSI code page on Windows, where the calls below are
// the wide ones and paths of any length work.
#ifndef VORN_PLATFORM_FILE_TREE_H_
#define VORN_PLATFORM_FILE_TREE_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace vorn_platform {

enum class FileType {
  kNone,  // nothing there, or a link that points nowhere (when followed)
  kRegular,
  kDirectory,
  kOther,  // a device, a FIFO, a socket
};

struct FileInfo {
  FileType type = FileType::kNone;
  bool link = false;  // the path itself is a symbolic link (or a reparse point on Windows)
  std::uint64_t size = 0;
  std::time_t modified = 0;
};

// What is at `path`; with `followLinks` a final link is followed to what it
// points to. True with FileType::kNone when nothing is there; false with
// errno set when the path cannot be examined (EILSEQ on Windows when it is
// not valid text of the code page).
bool examinePath(const std::string& path, bool followLinks, FileInfo& info);

// (A directory's entries are listed by listDirectory(), directory_listing.h.)

// `name` inside `directory`, joined with the system's separator unless the
// directory already ends with one.
std::string childPath(const std::string& directory, const std::string& name);

// The absolute form of `path`, with "." and ".." resolved as text (links
// are not looked at), and its last component ("" for a root). False with
// errno set.
bool absolutePath(const std::string& path, std::string& absolute, std::string& lastComponent);

// The reason for an errno value from these calls, as strerror() gives it;
// on Windows EILSEQ says that a name cannot be converted between the code
// page and Unicode.
std::string errorText(int error);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_TREE_H_
