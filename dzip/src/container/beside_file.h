// The file created beside an archive, then renamed over it
// (vorn_platform::replaceFile()) once it is complete.
#ifndef DZIP_SRC_CONTAINER_BESIDE_FILE_H_
#define DZIP_SRC_CONTAINER_BESIDE_FILE_H_

#include <cstdio>
#include <string>

namespace dzip_writer {

// Creates a new file named `path` + ".dzip-XXXXXX.part" (six random
// characters; the name of `path` cut short where the name limit needs it),
// exclusively, with the permissions a new file gets (0666 less the umask). Returns it open for writing only,
// with `temporary` set, or null with errno set. (A stream open for reading too would read back a whole buffer
// after every seek.)
std::FILE* createBeside(const std::string& path, std::string& temporary);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_BESIDE_FILE_H_
