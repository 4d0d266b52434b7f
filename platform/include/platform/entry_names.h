// Entry names as the archive stores them: UTF-8 with '/' separators.
#ifndef VORN_PLATFORM_ENTRY_NAMES_H_
#define VORN_PLATFORM_ENTRY_NAMES_H_

#include <string>

namespace vorn_platform {

// The archive form of `name`, an 8-bit text of the process: on Windows the
// ANSI code page converted through UTF-16 to UTF-8; on POSIX the bytes as
// they are (names there are bytes, and are stored as such). False when the
// name is not valid text of the code page.
bool entryNameFromNative(const std::string& name, std::string& entryName);

// An entry name as messages show it, in the same 8-bit text as the paths
// beside it: on Windows the code page, '?' where it cannot be shown.
std::string entryNameForMessage(const std::string& entryName);

// The form two entry names share when the system takes them for one file
// name: on Windows, which ignores case in file names, `entryName` with its
// letters in upper case, mapped as the system maps them (the invariant
// locale); on POSIX the name as it is. A name that is not UTF-8 is taken as
// it is.
std::string entryNameIgnoringCase(const std::string& entryName);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_ENTRY_NAMES_H_
