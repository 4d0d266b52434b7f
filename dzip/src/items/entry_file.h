// Opening an entry's file to read its data: the very file that was
// resolved, never a link, a FIFO or another file put in its place since.
#ifndef DZIP_SRC_ITEMS_ENTRY_FILE_H_
#define DZIP_SRC_ITEMS_ENTRY_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "items/entry.h"
#include "platform/listed_file.h"

namespace dzip_writer {

// The entry's file open for reading, in binary mode; the caller closes it.
// Null when it cannot be opened, with `why` empty and errno set, or when it
// is no longer the regular file resolved (same device and inode), with
// `why` set to the reason for cannotReadReason(). The open never blocks.
std::FILE* openEntryFile(const Entry& entry, std::string& why);

// Reads the entry's file whole, opened as openEntryFile() opens it, as
// vorn_platform::readListedFile() says (listed_file.h): into `data`, at most
// `capacity` bytes, until it ends or `enough` are in, `after` what the file
// is once read.
vorn_platform::ListedFileOpen readEntryFile(const Entry& entry, unsigned char* data, std::size_t capacity,
                                            std::size_t enough, std::size_t& got,
                                            vorn_platform::FileStatus& after);

// Whether the file open in `file` still has the size and the change stamp
// the entry was resolved with, so that the bytes read from it are the file
// as it was listed. False with `why` set to the reason for
// cannotReadReason(): it grew, shrank or was changed while it was packed.
bool unchangedSinceResolved(std::FILE* file, const Entry& entry, std::string& why);
// The same for what the file was found to be once read (`now`).
bool unchangedSinceResolved(const vorn_platform::FileStatus& now, const Entry& entry, std::string& why);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_FILE_H_
