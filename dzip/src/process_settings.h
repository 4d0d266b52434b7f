// The writer's process-wide settings, which tools set through the C entry
// points: the progress hook and the number of deflate worker threads.
// Reading them is safe from any thread at any time.
#ifndef DZIP_SRC_PROCESS_SETTINGS_H_
#define DZIP_SRC_PROCESS_SETTINGS_H_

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

}  // namespace dzip_writer

#endif  // DZIP_SRC_PROCESS_SETTINGS_H_
