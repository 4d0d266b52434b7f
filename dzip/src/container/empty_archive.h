// The empty ZIP archive: one end-of-central-directory record.
#ifndef DZIP_SRC_CONTAINER_EMPTY_ARCHIVE_H_
#define DZIP_SRC_CONTAINER_EMPTY_ARCHIVE_H_

#include <cstddef>
#include <string>

#include "failure.h"

namespace dzip_writer {

// Writes the empty archive (DZIP_EMPTY_ARCHIVE) to `path`: with `intoWorkingFile` into
// the empty working file there, otherwise to `path`, which must not exist,
// through a working file beside it that is renamed into place. On failure
// nothing is left behind (the working file stays empty) and `failure`
// holds DZIP_E_WRITE with the reason, which names the archive `shownName`.
bool writeEmptyArchive(const std::string& path, const std::string& shownName, bool intoWorkingFile,
                       Failure& failure);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_EMPTY_ARCHIVE_H_
