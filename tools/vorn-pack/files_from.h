// --files-from: items listed in a file, one path a line.
#ifndef VORN_TOOLS_VORN_PACK_FILES_FROM_H_
#define VORN_TOOLS_VORN_PACK_FILES_FROM_H_

#include <cstdio>
#include <string>
#include <vector>

namespace vorn_pack {

// Appends the paths `in` lists, one a line: a line's end (LF or CR LF) is
// not part of the path, empty lines are skipped, other bytes are kept as
// they are. `name` is what messages call the list. False with `error` set
// ("NAME: reason") when it cannot be read or a line holds a NUL byte.
bool readFilesFrom(std::FILE* in, const std::string& name, std::vector<std::string>& items,
                   std::string& error);

// The same for the file `file`, or standard input when it is "-".
bool readFilesFrom(const std::string& file, std::vector<std::string>& items, std::string& error);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_FILES_FROM_H_
