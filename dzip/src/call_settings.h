// CallSettings: one dzip() call's copy of the writer's process-wide settings
// (process_settings.h), taken as the call starts and handed down to what
// needs it, so that the call depends on nothing read later: a setter called
// meanwhile, from another thread or from a hook, changes only later calls.
// Plain values, copied freely; the hooks' contexts belong to whoever set them.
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

struct CallSettings {
  ProgressHook progress;
  unsigned deflateWorkers = 0;  // 0: all work on the thread calling dzip()
  TreeFilter treeFilter;
  std::int64_t mtimeLimit = -1;           // the latest entry time; negative: none
  std::vector<std::string> leftOutPaths;  // dzip_set_left_out()

  // `mtime`, or the limit when one is set and `mtime` is later.
  std::int64_t limitedMtime(std::int64_t mtime) const {
    return mtimeLimit < 0 || mtime <= mtimeLimit ? mtime : mtimeLimit;
  }
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_CALL_SETTINGS_H_
