// The writer's process-wide settings, which tools set through the C entry
// points: the progress hook, the number of deflate worker threads and the
// files left out.
// Reading them is safe from any thread at any time.
#ifndef DZIP_SRC_PROCESS_SETTINGS_H_
#define DZIP_SRC_PROCESS_SETTINGS_H_

#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "entry_data/read_progress.h"

namespace dzip_writer {

// Installs the hook called as item files are read; null removes it.
void setProgressHook(dzip_progress_fn fn, void* context);

// Calls the hook, if any, with the counts so far. Only the thread running
// dzip() calls it.
void reportProgress(const ReadProgress& progress);

// Sets the number of deflate worker threads; 0 or 1 keeps all work on the
// thread calling dzip().
void setDeflateWorkers(unsigned threads);

// 0 when all work stays on the thread calling dzip() (the default).
unsigned deflateWorkers();

// Replaces the paths of the files left out besides the archive
// (dzip_set_left_out()).
void setLeftOutPaths(std::vector<std::string> paths);

// A copy of those paths, as set now.
std::vector<std::string> leftOutPaths();

}  // namespace dzip_writer

#endif  // DZIP_SRC_PROCESS_SETTINGS_H_
