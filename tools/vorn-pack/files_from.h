// --files-from and --exclude-from: paths (or patterns) listed in a file, one
// a line, or NUL-separated with --null.
#ifndef VORN_TOOLS_VORN_PACK_FILES_FROM_H_
#define VORN_TOOLS_VORN_PACK_FILES_FROM_H_

#include <cstdio>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vorn_pack {

using vorn_platform::Failure;

// Appends the paths `in` lists, one a line: a line's end (LF or CR LF) is
// not part of the path, empty lines are skipped, other bytes are kept as
// they are. A list that starts with a UTF-8 or UTF-16 byte order mark is
// read in that encoding (vorn_platform::listText()), as Notepad and
// PowerShell write lists. With `separator` '\0' (--null) the paths are NUL-separated
// instead, as find -print0 writes them, and CR and LF are part of them.
// `name` is what messages call the file, `what` what it lists ("item
// list"). False with `error` set ("NAME: reason") when it cannot be read,
// is not valid in its encoding, or a line holds a NUL byte.
bool readFilesFrom(std::FILE* in, const std::string& name, std::vector<std::string>& items, Failure& error,
                   char separator = '\n', const char* what = "item list");

// The same for the file `file`, or standard input when it is "-".
bool readFilesFrom(const std::string& file, std::vector<std::string>& items, Failure& error,
                   char separator = '\n', const char* what = "item list");

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_FILES_FROM_H_
