/*
 * Writes an archive without entries to a temporary file beside the target, which replaces the
 * target only once written and closed in full.
 */
#include "empty_archive.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "beside_file.h"

namespace dzip_writer {

bool writeEmptyArchive(const std::string& path, std::string& why) {
  // The 18 bytes after the signature are zero: no entries, no comment.
  static const unsigned char kEndOfCentralDirectory[22] = {0x50, 0x4B, 0x05, 0x06};
  std::string temporary;
  std::FILE* file = createBeside(path, temporary);
  if (file == nullptr) {
    why = std::generic_category().message(errno);
    return false;
  }
  const bool written = std::fwrite(kEndOfCentralDirectory, 1, sizeof kEndOfCentralDirectory, file) ==
                       sizeof kEndOfCentralDirectory;
  // Closing flushes buffered bytes, so a full disk may show only here.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || !replaceWith(temporary, path)) {
    why = std::generic_category().message(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace dzip_writer
