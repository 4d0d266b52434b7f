// The archive file as a libzip read/write source. Writes go to a temporary
// file beside the archive ("ARCHIVE.vorn-XXXXXX.part", vorn_platform::WorkingFile) that replaces it only
// when libzip commits, so a failure or a kill never tears the archive.
// Unlike libzip's own file source it copies the unchanged start of an
// existing archive with one in-kernel copy and writes through a large
// buffer, so adding one entry costs little more than a copy of the file;
// and into a working file that its caller holds, it writes in place, with
// no copy and no second working file.
#ifndef DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_
#define DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_

#include <zip.h>

#include <string>

namespace dzip_writer {

// A source for the archive at `path`, which need not exist yet. Null (with
// `error` set) on failure; otherwise owned by the caller until
// zip_open_from_source() succeeds, by the archive afterwards.
//
// With `intoWorkingFile` (the archive is a working file its caller holds,
// vorn_platform::isHeldWorkingFile(), which no crash needs to keep) the
// archive is written in place: an empty one (taken for a new archive) from
// its start, one whose entries all stay where they are from its central
// directory on, with no copy of the entries before. What the write goes
// over is kept in memory and put back if it fails, so a failure still
// leaves the file as it was; a process killed meanwhile leaves it torn,
// for the next run beside it to remove. Where that cannot be done (its end
// is too long to keep), a new archive is written beside it, and takes its
// place through vorn_platform::replaceWorkingFile(), as one written beside
// an archive with no entries (its end record alone) does.
zip_source_t* newArchiveFileSource(const std::string& path, bool intoWorkingFile, zip_error_t* error);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_ARCHIVE_FILE_SOURCE_H_
