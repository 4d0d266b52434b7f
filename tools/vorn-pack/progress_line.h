// What vorn-pack shows while a package is written: a progress line on
// standard error, only on a terminal and only once the package has taken
// more than a moment, and with --verbose one line per entry on standard
// output.
#ifndef VORN_TOOLS_VORN_PACK_PROGRESS_LINE_H_
#define VORN_TOOLS_VORN_PACK_PROGRESS_LINE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "case_clashes.h"
#include "dzip/dzip.h"
#include "vorn/vorn.h"

namespace vorn_pack {

struct ProgressState {
  std::uint64_t filesDone = 0, filesTotal = 0;
  std::uint64_t bytesDone = 0, bytesTotal = 0;
  double seconds = 0;     // since the package was begun
  bool finished = false;  // all written: the totals, the time taken
};

// The progress line for `state` in at most `width` columns: percent done,
// files, bytes, rate and time left, dropping the least useful parts first
// when the line would not fit.
std::string progressText(const ProgressState& state, std::size_t width);

// One line for an entry just written: its size, method and ratio (of the
// space saved), then its name.
std::string entryText(const dzip_progress& entry);

// For a file the writer left out of a tree (a FIFO, a socket, a device):
// its line in the listing, in the columns of entryText(), and the warning
// naming its path.
std::string leftOutText(const dzip_progress& leftOut);
std::string leftOutWarning(const dzip_progress& leftOut);

// Whether `stream` is a terminal that takes escape sequences: one whose
// TERM is set and not "dumb". Elsewhere the tool writes none.
bool takesEscapeSequences(std::FILE* stream);

// What erases a line of `width` columns on a terminal and leaves the cursor
// at its start: "\r" and the erase-to-end sequence where the terminal
// `takesEscapes`, else "\r", spaces over the line and "\r".
std::string erasingText(bool takesEscapes, std::size_t width);

class ProgressLine {
 public:
  // `line` shows the progress line on standard error (a terminal), from the
  // package's reports (report()); `listEntries` prints entryText() for each
  // entry on standard output, from the writer's process-wide hook, which it
  // installs, and keeps the last state of the progress line when done.
  // The progress line is drawn with "\r" and erased with escapes only where
  // takesEscapeSequences(stderr); on a dumb terminal it is overwritten with
  // spaces instead. `listing` is where the entry lines go (stdout, or
  // stderr while the package itself goes to stdout). With `listEntries`,
  // names that differ only in case (CaseClashes) get a warning line on
  // standard error. A file the writer leaves out of a tree gets one there
  // whatever the options (leftOutWarning()), and a listing line too.
  // Installs the writer's process-wide hook while it lives.
  ProgressLine(bool line, bool listEntries, std::FILE* listing = stdout);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Unhooks, then clears the progress line, or keeps its final state.
  ~ProgressLine();

  // The package's progress (File::progress()); always true: the tool is
  // stopped by signals, not here.
  bool report(const nimbo_core_library::vorn::File::Progress& progress);

 private:
  static void onEntry(const dzip_progress* progress, void* self);
  void listEntry(const dzip_progress& entry);
  void tellLeftOut(const dzip_progress& leftOut);
  void draw(bool finished);
  void clear();

  const bool line_;
  const bool listEntries_;
  std::FILE* const listing_;
  const bool escapes_;
  std::size_t drawnWidth_ = 0;  // of the line drawn last
  bool shown_ = false;
  bool reported_ = false;  // the writer has reported anything
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
  nimbo_core_library::vorn::File::Progress current_{};  // the last report
  CaseClashes caseClashes_;
};

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_PROGRESS_LINE_H_
