// The archive file as a libzip read/write source. Writes go to a temporary
// file beside the archive ("ARCHIVE.dzip-XXXXXX.part") that replaces it only
// when libzip commits, so a failure or a kill never tears the archive.
// Unlike libzip's own file source it copies the unchanged start of an
// existing archive with one in-kernel copy and writes through a large
// buffer, so adding one entry costs little more than a copy of the file;
// and where the archive's owner allows it, it writes in place, with no copy.
#ifndef DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_
#define DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_

#include <zip.h>

#include <string>

namespace dzip_writer {

// A source for the archive at `path`, which need not exist yet. Null (with
// `error` set) on failure; otherwise owned by the caller until
// zip_open_from_source() succeeds, by the archive afterwards.
//
// With `inPlaceAllowed` (the archive is its owner's working file, which
// no one else reads and which the owner removes when the write fails), an
// archive whose entries all stay where they are is written in place: the
// new entries go over its central directory and a new one follows, with no
// copy of the entries before. What they write over is kept in memory and
// put back if the write fails, so a failure still leaves the archive as it
// was; a process killed meanwhile leaves it torn. A new archive written
// beside such a file, or beside an archive with no entries (its end record
// alone), takes its place through vorn_platform::replaceWorkingFile().
zip_source_t* newArchiveFileSource(const std::string& path, bool inPlaceAllowed, zip_error_t* error);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_
