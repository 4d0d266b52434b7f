// Adding resolved entries to an archive through libzip, all or nothing.
#ifndef DZIP_SRC_CONTAINER_ARCHIVE_WRITER_H_
#define DZIP_SRC_CONTAINER_ARCHIVE_WRITER_H_

#include <string>
#include <vector>

#include "call_progress.h"
#include "call_settings.h"
#include "failure.h"
#include "items/entry.h"

namespace dzip_writer {

struct WriteRequest {
  std::string archive;
  std::string shownName;           // the archive as reasons name it
  std::vector<Entry> entries;      // names already final and checked
  int level = DZIP_DEFAULT_LEVEL;  // 0 stores, 1..9 deflate levels
  const char* password = nullptr;  // AES-256 for every added file when set
  // The archive is a working file its caller holds, which no crash needs
  // to keep: it is written where it stands, and when empty taken for a new
  // archive.
  bool intoWorkingFile = false;
};

// Adds the entries to the archive, creating it when absent. Entries already
// in the archive are copied unchanged; a new entry whose name is already
// there fails the call. On any failure the archive is exactly as before
// (absent stays absent) and no working file remains; with
// `intoWorkingFile` too, unless the process is killed meanwhile (see
// newArchiveFileSource()). Deflates on the
// worker threads `settings` asks for, and on fewer, down to none, when
// memory, descriptors or threads run short; tells the progress hook of
// `settings`, if any, as item files are read and entries written. Stops,
// leaving the archive as it was, as soon as `call` is to stop, which it
// asks as it adds the entries, as libzip writes them and as it waits for
// the workers.
bool writeArchive(const WriteRequest& request, const CallSettings& settings, CallProgress& call,
                  Failure& failure);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_ARCHIVE_WRITER_H_
