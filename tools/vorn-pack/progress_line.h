// A progress line on standard error while a package is written, shown only
// on a terminal and only once the package has taken more than a moment.
#ifndef VORN_TOOLS_VORN_PACK_PROGRESS_LINE_H_
#define VORN_TOOLS_VORN_PACK_PROGRESS_LINE_H_

#include <chrono>

#include "dzip/dzip.h"

namespace vorn_pack {

class ProgressLine {
 public:
  // Hooks into the writer when `enabled`; unhooks and clears the line when
  // destroyed.
  explicit ProgressLine(bool enabled);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

 private:
  static void onProgress(const dzip_progress* progress, void* self);
  void show(const dzip_progress& progress);

  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_PROGRESS_LINE_H_
