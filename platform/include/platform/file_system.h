// Files by name: replacing, deleting, their size and time, their permissions.
// Names are 8-bit texts: bytes on POSIX, the ANSI code page on Windows,
// where the calls below are the wide ones.
#ifndef VORN_PLATFORM_FILE_SYSTEM_H_
#define VORN_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace vorn_platform {

// Renames `from` over `to`, replacing the file there in one step. False with
// errno set.
bool replaceFile(const std::string& from, const std::string& to);

// Removes the file at `path`; a link is removed, not what it points to. A
// directory, even an empty one, is refused and left in place (std::remove()
// would delete an empty one on POSIX). False with errno set.
bool deleteFile(const std::string& path);

struct FileStatus {
  std::uint64_t size = 0;  // in bytes, past 4 GiB on 32-bit systems too
  std::time_t modified = 0;
};

// Size and modification time of what is at `path`, following links. False
// with errno set (ENOENT when nothing is there).
bool statFile(const std::string& path, FileStatus& status);

// Gives the open `file` the permission bits of the file at `existing`, so the
// file written to replace it keeps them. Does nothing when nothing is at
// `existing`, and nothing on Windows, whose only such bit is the read-only
// flag (and a read-only file cannot be replaced by a rename anyway).
void keepPermissions(const std::string& existing, std::FILE* file);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_SYSTEM_H_
