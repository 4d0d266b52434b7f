// The file behind standard output, when it is a regular file: a tool that
// packs trees must not pack the file its own output goes to.
#ifndef VORN_PLATFORM_STANDARD_OUTPUT_FILE_H_
#define VORN_PLATFORM_STANDARD_OUTPUT_FILE_H_

#include <string>

namespace vorn_platform {

// A path that leads to the regular file standard output writes to: on
// POSIX "/dev/fd/1", once it is seen to lead to that very file; on Windows
// the file's own path, in the ANSI code page. False when standard output
// is no regular file (a terminal, a pipe, a device, none) or no such path
// leads to it.
bool standardOutputFilePath(std::string& path);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_STANDARD_OUTPUT_FILE_H_
