// The system's folder for temporary files.
#ifndef VORN_PLATFORM_TEMPORARY_DIRECTORY_H_
#define VORN_PLATFORM_TEMPORARY_DIRECTORY_H_

#include <string>

namespace vorn_platform {

// The temporary directory as an 8-bit text: TMPDIR on POSIX (an empty
// TMPDIR counts as unset, as in glibc and mktemp), else /tmp;
// GetTempPathW() (TMP, TEMP, the user profile) on Windows, in the ANSI code
// page, or its short 8.3 form where the long one has characters the code
// page lacks. Absolute, and a directory that is there: false with errno set
// when there is none (ENOENT), when it is no directory (ENOTDIR), or
// (EILSEQ) when it has no form in the code page; `directory` then holds the
// folder as it was named, where one was.
//
// With `origin` non-null it is set, success or not, to the environment
// variable the folder came from ("TMPDIR"; on Windows "TMP", "TEMP" or
// "USERPROFILE"), or "" when it is the system's default.
bool temporaryDirectory(std::string& directory, std::string* origin = nullptr);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_TEMPORARY_DIRECTORY_H_
