// The writer's process-wide settings, which tools set through the C entry
// points: the progress hook, the number of deflate worker threads, the tree
// filter, the limit on entry times and the files left out. Reading them is
// safe from any thread at any time.
#ifndef DZIP_SRC_PROCESS_SETTINGS_H_
#define DZIP_SRC_PROCESS_SETTINGS_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "entry_data/read_progress.h"

namespace dzip_writer {

// Installs the hook called as item files are read; null removes it.
void setProgressHook(dzip_progress_fn fn, void* context);

// Whether a hook is installed now.
bool hasProgressHook();

// Calls the hook, if any, with the counts so far. Only the thread running
// dzip() calls it.
void reportProgress(const ReadProgress& progress);

// What the hook is told about one entry once it is written.
struct WrittenEntry {
  const std::string* name;
  std::uint64_t size;
  std::uint64_t storedSize;
  int method;  // ZIP_CM_STORE or ZIP_CM_DEFLATE
  bool encrypted;
};

// Calls the hook, if any, with the counts so far and `entry`.
void reportWrittenEntry(const ReadProgress& progress, const WrittenEntry& entry);

// Sets the number of deflate worker threads; 0 or 1 keeps all work on the
// thread calling dzip().
void setDeflateWorkers(unsigned threads);

// 0 when all work stays on the thread calling dzip() (the default).
unsigned deflateWorkers();

// Installs the filter asked about each entry found in a tree; null removes it.
void setTreeFilter(dzip_filter_fn fn, void* context);

// False when the filter leaves the entry out; true without a filter.
bool treeFilterKeeps(const std::string& name, const std::string& source);

// Sets the latest entry time (seconds since 1970); negative removes the limit.
void setMtimeLimit(std::int64_t seconds);

// `mtime`, or the limit when one is set and `mtime` is later.
std::int64_t limitedMtime(std::int64_t mtime);

// Replaces the paths of the files left out besides the archive
// (dzip_set_left_out()).
void setLeftOutPaths(std::vector<std::string> paths);

// A copy of those paths, as set now.
std::vector<std::string> leftOutPaths();

}  // namespace dzip_writer

#endif  // DZIP_SRC_PROCESS_SETTINGS_H_
