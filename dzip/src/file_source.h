// A libzip source that reads one file, counts the bytes it hands over and
// fails, naming the file, when the file changes size while it is read.
#ifndef DZIP_SRC_FILE_SOURCE_H_
#define DZIP_SRC_FILE_SOURCE_H_

#include <zip.h>

#include <cstdint>
#include <string>

#include "entry.h"

namespace dzip_writer {

// Shared by all sources of one dzip() call; lives until zip_close() returns.
struct ReadContext {
  std::uint64_t filesDone = 0;
  std::uint64_t filesTotal = 0;
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
  std::string firstError;  // "cannot read 'path': reason" from the first failing source
};

// A source for `entry`'s file, or null (with the archive's error set). The
// source is owned by the caller until zip_file_add() succeeds, by the
// archive afterwards.
zip_source_t* newFileSource(zip_t* archive, const Entry& entry, ReadContext& context);

}  // namespace dzip_writer

#endif  // DZIP_SRC_FILE_SOURCE_H_
