// Creating a new file under a random name that nobody else can have taken.
#ifndef VORN_PLATFORM_UNIQUE_FILE_H_
#define VORN_PLATFORM_UNIQUE_FILE_H_

#include <cstdio>
#include <string>

namespace vorn_platform {

// Who may read and write a new file.
enum class NewFilePermissions {
  kOwnerOnly,  // 0600: temporary and staging files that may hold private data
  kDefault,    // 0666 less the umask, as for any file the user makes
};

// Creates a new, empty file named `prefix`, then `randomCharacters`
// characters drawn from the system's random source out of a-z and 2-7, then
// `suffix`. The name is created exclusively: a name already taken, even by a
// link that points nowhere, is never opened; another is drawn instead, up to
// 64 times. On Windows both permission kinds give an ordinary writable file.
//
// With `stream` non-null the new file is left open there for writing only,
// in binary mode ("wb"); otherwise it is closed again. Returns the name, or
// "" with errno set (EEXIST when every name drawn was taken); it throws
// nothing.
//
// Names are 8-bit texts: bytes on POSIX, the ANSI code page on Windows,
// where the file is created through the wide calls.
std::string createUniqueFile(const std::string& prefix, int randomCharacters, const std::string& suffix,
                             NewFilePermissions permissions, std::FILE** stream);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_UNIQUE_FILE_H_
