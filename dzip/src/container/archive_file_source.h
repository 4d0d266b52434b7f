// The archive file as a libzip read/write source. Writes go to a temporary
// file beside the archive ("ARCHIVE.dzip-XXXXXX.part") that replaces it only
// when libzip commits, so a failure or a kill never tears the archive.
// Unlike libzip's own file source it copies the unchanged start of an
// existing archive with one in-kernel copy and writes through a large
// buffer, so adding one entry costs little more than a copy of the file.
#ifndef DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_
#define DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_

#include <zip.h>

#include <string>

namespace dzip_writer {

// A source for the archive at `path`, which need not exist yet. Null (with
// `error` set) on failure; otherwise owned by the caller until
// zip_open_from_source() succeeds, by the archive afterwards.
zip_source_t* newArchiveFileSource(const std::string& path, zip_error_t* error);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_
