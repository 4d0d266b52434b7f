// Opening an entry's file to read its data: the very file that was
// resolved, never a link, a FIFO or another file put in its place since.
#ifndef DZIP_SRC_ITEMS_ENTRY_FILE_H_
#define DZIP_SRC_ITEMS_ENTRY_FILE_H_

#include <cstdio>
#include <string>

#include "items/entry.h"

namespace dzip_writer {

// The entry's file open for reading, in binary mode; the caller closes it.
// Null when it cannot be opened, with `why` empty and errno set, or when it
// is no longer the regular file resolved (same device and inode), with
// `why` set to the reason for cannotReadReason(). The open never blocks.
std::FILE* openEntryFile(const Entry& entry, std::string& why);

// Whether the file open in `file` still has the size and the change stamp
// the entry was resolved with, so that the bytes read from it are the file
// as it was listed. False with `why` set to the reason for
// cannotReadReason(): it grew, shrank or was changed while it was packed.
bool unchangedSinceResolved(std::FILE* file, const Entry& entry, std::string& why);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_FILE_H_
