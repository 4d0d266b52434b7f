// CallSettings: one dzip() call's copy of the writer's process-wide settings
// (process_settings.h) and of the process's time zone, taken as the call
// starts, with the call's own (dzip_call_settings) in place of some, and
// handed down to what needs it, so that the call depends on nothing read
// later: a setter called meanwhile, from another thread or from a hook,
// changes only later calls. Plain values, copied freely; the hooks'
// contexts belong to whoever set them.
#ifndef DZIP_SRC_CALL_SETTINGS_H_
#define DZIP_SRC_CALL_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dzip/dzip.h"

namespace dzip_writer {

// The hook told of the call's progress (dzip_set_progress()).
struct ProgressHook {
  dzip_progress_fn fn = nullptr;
  void* context = nullptr;

  bool installed() const { return fn != nullptr; }
  // Calls the hook, if any, with `progress`.
  void operator()(const dzip_progress& progress) const {
    if (fn != nullptr) fn(&progress, context);
  }
};

// The filter asked about each entry found in a tree (dzip_set_tree_filter()).
struct TreeFilter {
  dzip_filter_fn fn = nullptr;
  void* context = nullptr;

  // False when the filter leaves the entry out; true without a filter.
  bool keeps(const std::string& name, const std::string& source) const {
    return fn == nullptr || fn(name.c_str(), source.c_str(), context) == 0;
  }
};

// The time zone a call stores entry times in (the process's, which a tool
// may set before the call, as one that makes packages reproducible sets
// UTC), as what the call needs of it: the instants whose local times
// the MS-DOS date and time fields can hold, 1980-01-01 00:00:00 to
// 2107-12-31 23:59:58 there, the end also no later than libzip's time_t
// holds (2038-01-19 where it has 32 bits).
struct DosTimeRange {
  std::int64_t earliest = 0;
  std::int64_t latest = 0;
};

struct CallSettings {
  ProgressHook progress;
  unsigned deflateWorkers = 0;  // 0: all work on the thread calling dzip()
  TreeFilter treeFilter;
  std::int64_t mtimeLimit = -1;           // the latest entry time; negative: none
  std::vector<std::string> leftOutPaths;  // dzip_set_left_out()
  DosTimeRange dosTimes;                  // the process's time zone (dosTimeRange())
  std::string shownArchiveName;           // the call's own (dzip_call_settings); "": none

  // `mtime`, or the limit when one is set and `mtime` is later.
  std::int64_t limitedMtime(std::int64_t mtime) const {
    return mtimeLimit < 0 || mtime <= mtimeLimit ? mtime : mtimeLimit;
  }
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_CALL_SETTINGS_H_
