/*
 * Writes a fixed run of bytes as a whole archive by one of two routes: in place into a file that
 * already exists, or into a new file beside the path, renamed over it once closed. Either route
 * reports failure through one message built from errno, so errno is saved across any cleanup that
 * could change it.
 */
#include "container/empty_archive.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "container/beside_file.h"
#include "dzip/dzip.h"
#include "platform/file_stream.h"
#include "platform/open_file.h"

namespace dzip_writer {

static_assert(sizeof DZIP_EMPTY_ARCHIVE == DZIP_EMPTY_ARCHIVE_SIZE + 1,
              "the empty archive and its size agree");

namespace {

bool cannotWrite(const std::string& shownName, Failure& failure) {
  return failure.set(DZIP_E_WRITE,
                     "cannot write " + quoted(shownName) + ": " + std::generic_category().message(errno));
}

// Into the working file at `path`, where it stands; a write that fails
// leaves it empty again.
bool writeIntoWorkingFile(const std::string& path, const std::string& shownName, Failure& failure) {
  std::FILE* file = nullptr;
  // "r+b" neither creates nor truncates the file; only this opening runs under the shutdown lock.
  if (!unlessShutDown([&] { return (file = vorn_platform::openFile(path, "r+b")) != nullptr; }))
    return cannotWrite(shownName, failure);
  // Flushing here brings out a write error while the stream is still open and can be cut back to
  // nothing.
  bool written =
      std::fwrite(DZIP_EMPTY_ARCHIVE, 1, DZIP_EMPTY_ARCHIVE_SIZE, file) == DZIP_EMPTY_ARCHIVE_SIZE &&
      std::fflush(file) == 0;
  int error = errno;
  if (!written) vorn_platform::resizeFile(file, 0);
  if (std::fclose(file) != 0 && written) written = false, error = errno;
  if (!written) {
    errno = error;
    return cannotWrite(shownName, failure);
  }
  return true;
}

}  // namespace

bool writeEmptyArchive(const std::string& path, const std::string& shownName, bool intoWorkingFile,
                       Failure& failure) {
  if (intoWorkingFile) return writeIntoWorkingFile(path, shownName, failure);
  BesideFile working;
  std::FILE* file = working.create(path);
  if (file == nullptr) return cannotWrite(shownName, failure);
  const bool written =
      std::fwrite(DZIP_EMPTY_ARCHIVE, 1, DZIP_EMPTY_ARCHIVE_SIZE, file) == DZIP_EMPTY_ARCHIVE_SIZE;
  // Closed even after a failed write, and before the rename, since buffered bytes may only reach
  // the file here.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || !working.replace(path)) {
    const int saved = errno;
    working.discard();
    errno = saved;
    return cannotWrite(shownName, failure);
  }
  return true;
}

}  // namespace dzip_writer
