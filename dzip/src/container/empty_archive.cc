/*
 * Writes an archive that holds no entries by filling a working file and renaming it over the
 * requested path once it is closed.
 */
#include "container/empty_archive.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "container/beside_file.h"

namespace dzip_writer {

namespace {

bool cannotWrite(const std::string& path, Failure& failure) {
  return failure.set(DZIP_E_WRITE,
                     "cannot write " + inQuotes(path) + ": " + std::generic_category().message(errno));
}

}  // namespace

bool writeEmptyArchive(const std::string& path, Failure& failure) {
  // The 18 bytes not listed are zero: no disks, entries, directory bytes or comment.
  static const unsigned char kEndOfCentralDirectory[kEmptyArchiveSize] = {0x50, 0x4B, 0x05, 0x06};
  BesideFile working;
  std::FILE* file = working.create(path);
  if (file == nullptr) return cannotWrite(path, failure);
  const bool written = std::fwrite(kEndOfCentralDirectory, 1, sizeof kEndOfCentralDirectory, file) ==
                       sizeof kEndOfCentralDirectory;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || !working.replace(path)) {
    // A failed replace() has already removed the file, so discard() acts only after a failed write
    // or close; errno is kept for the message.
    const int saved = errno;
    working.discard();
    errno = saved;
    return cannotWrite(path, failure);
  }
  return true;
}

}  // namespace dzip_writer
