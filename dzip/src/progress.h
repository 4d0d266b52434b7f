// The process-wide progress hook, called while item files are read.
#ifndef DZIP_SRC_PROGRESS_H_
#define DZIP_SRC_PROGRESS_H_

#include "read_context.h"

namespace dzip_writer {

// Calls the hook set by dzip_set_progress(), if any, with the counts so far.
// Only the thread running dzip() calls it.
void reportProgress(const ReadContext& context);

}  // namespace dzip_writer

#endif  // DZIP_SRC_PROGRESS_H_
