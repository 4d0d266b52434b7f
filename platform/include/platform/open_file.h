// Opening files by name. Names are 8-bit texts: bytes on POSIX, the
// process's ANSI code page on Windows, opened there with the wide calls, so
// that any name of the code page and paths of any length work.
#ifndef VORN_PLATFORM_OPEN_FILE_H_
#define VORN_PLATFORM_OPEN_FILE_H_

#include <cstdio>
#include <string>

namespace vorn_platform {

// fopen() for `path`. Null with errno set (EILSEQ on Windows when the path
// is not valid text of the code page).
std::FILE* openFile(const std::string& path, const char* mode);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_OPEN_FILE_H_
