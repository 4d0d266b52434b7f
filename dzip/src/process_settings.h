// The writer's process-wide settings, which tools set through the C entry
// points: the progress hook, the number of deflate worker threads, the tree
// filter, the limit on entry times and the files left out; and the time
// zone, which a tool sets for the process (TZ). Each dzip() call reads them
// once, as it starts (callSettings()), and hands that copy down; nothing
// else reads them (but for the entries' local times, which the C library
// and libzip convert in the zone the process has). Safe from any thread at
// any time.
#ifndef DZIP_SRC_PROCESS_SETTINGS_H_
#define DZIP_SRC_PROCESS_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "call_settings.h"
#include "dzip/dzip.h"

namespace dzip_writer {

// Installs the hook called as item files are read; null removes it.
void setProgressHook(dzip_progress_fn fn, void* context);

// Sets the number of deflate worker threads; 0 or 1 keeps all work on the
// thread calling dzip().
void setDeflateWorkers(unsigned threads);

// Installs the filter asked about each entry found in a tree; null removes it.
void setTreeFilter(dzip_filter_fn fn, void* context);

// Sets the latest entry time (seconds since 1970); negative removes the limit.
void setMtimeLimit(std::int64_t seconds);

// Replaces the paths of the files left out besides the archive
// (dzip_set_left_out()).
void setLeftOutPaths(std::vector<std::string> paths);

// A copy of every setting as it is now, the process's time zone among them.
// Throws std::bad_alloc when the left-out paths cannot be copied.
CallSettings callSettings();

}  // namespace dzip_writer

#endif  // DZIP_SRC_PROCESS_SETTINGS_H_
