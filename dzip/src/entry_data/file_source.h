// A libzip source that reads one file, counts the bytes it hands over and
// fails, naming the file, when the file changes size while it is read.
#ifndef DZIP_SRC_ENTRY_DATA_FILE_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_FILE_SOURCE_H_

#include <zip.h>

#include <cstdint>
#include <string>

#include "entry_data/entry_end.h"
#include "entry_data/read_progress.h"
#include "items/entry.h"

namespace dzip_writer {

// A source that streams `entry`'s file for libzip to compress; `entry` and
// `progress` live until zip_close() returns. Null (with the archive's error
// set) on failure. The source is owned by the caller until zip_file_add()
// succeeds, by the archive afterwards.
zip_source_t* newFileSource(zip_t* archive, const Entry& entry, ReadProgress& progress);

// The same for an entry stored as the file is, added at `place`, which
// keeps its end off 0xFFFFFFFF (entry_data/entry_end.h).
zip_source_t* newStoredFileSource(const EntryPlace& place, const Entry& entry, ReadProgress& progress);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_FILE_SOURCE_H_
