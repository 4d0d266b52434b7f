// Opening a file listed earlier so that whatever has taken its place since,
// a link, a FIFO or another file, is refused instead of followed or waited on.
#ifndef VORN_PLATFORM_LISTED_FILE_H_
#define VORN_PLATFORM_LISTED_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/file_status.h"

namespace vorn_platform {

enum class ListedFileOpen {
  kOpened,
  kFailed,    // errno is set
  kReplaced,  // what is there now is not the regular file that was listed
};

// Opens `path` for reading, as a binary stream ("rb") in `*stream`, when it
// is still the regular file `listed` (the identity statPath() gave). A link
// at `path` is followed only when `followLink`; a link there otherwise, a
// FIFO, a device, a directory or another file is kReplaced. The open never
// blocks, whatever is there, and the descriptor does not outlive an exec.
ListedFileOpen openListedFile(const std::string& path, const FileIdentity& listed, bool followLink,
                              std::FILE** stream);

// Reads the file at `path`, when it is still the regular file `listed` (as
// openListedFile() opens it), from its start into `data`, `capacity` bytes
// at most: read after read until the file ends or `enough` bytes are in
// (on POSIX one read for a file no longer than `capacity`), `got` the bytes
// read. Then `after` is what the file is once read (as statusOfOpenFile()
// says), which tells a file that grew or changed meanwhile, and the file is
// closed. Read whole so, a file of `enough` bytes is read with a byte of
// room past it, which shows a file longer by then. kFailed with errno set
// also when a read or the look after it failed.
ListedFileOpen readListedFile(const std::string& path, const FileIdentity& listed, bool followLink,
                              unsigned char* data, std::size_t capacity, std::size_t enough, std::size_t& got,
                              FileStatus& after);

// What the file open in `stream` is now (the FileStatus statPath() would
// give for it), to tell whether it changed since it was listed; on Windows
// its identity's device is left zero, as asking the volume costs a call of
// its own. False with errno set.
bool statusOfOpenFile(std::FILE* stream, FileStatus& status);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_LISTED_FILE_H_
