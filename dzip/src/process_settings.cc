/*
 * Setters normalise their arguments into one shared record, and callSettings() copies it out, so a
 * later change leaves copies already taken as they were.
 */
#include "process_settings.h"

#include <mutex>
#include <utility>

#include "container/entry_attributes.h"

namespace dzip_writer {

namespace {

// Every setting, set and copied under one lock, so that a copy never mixes
// a hook with another hook's context.
std::mutex settingsLock;
CallSettings settings;

}  // namespace

void setProgressHook(dzip_progress_fn fn, void* context) {
  std::lock_guard<std::mutex> guard(settingsLock);
  settings.progress = ProgressHook{fn, fn != nullptr ? context : nullptr};
}

void setDeflateWorkers(unsigned threads) {
  std::lock_guard<std::mutex> guard(settingsLock);
  // A count of 1 is kept as 0, so the smallest nonzero count is 2.
  settings.deflateWorkers = threads <= 1 ? 0 : threads;
}

void setTreeFilter(dzip_filter_fn fn, void* context) {
  std::lock_guard<std::mutex> guard(settingsLock);
  settings.treeFilter = TreeFilter{fn, fn != nullptr ? context : nullptr};
}

void setMtimeLimit(std::int64_t seconds) {
  std::lock_guard<std::mutex> guard(settingsLock);
  // 0 stays a real limit; -5 becomes -1.
  settings.mtimeLimit = seconds < 0 ? -1 : seconds;
}

void setLeftOutPaths(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> guard(settingsLock);
  // The old list leaves in the parameter, which outlives the guard, so its strings are freed after
  // unlocking.
  settings.leftOutPaths.swap(paths);
}

CallSettings callSettings() {
  CallSettings copy;
  {
    std::lock_guard<std::mutex> guard(settingsLock);
    copy = settings;
  }
  // Computed afresh for each copy, outside the lock, as no setter stores it.
  copy.dosTimes = dosTimeRange();
  return copy;
}

}  // namespace dzip_writer
