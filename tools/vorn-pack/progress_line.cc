/*
 * Turns byte and file counts into a one-line progress display on standard error, and per-entry
 * notices from the writer into listing lines and warnings. Free functions build the text from
 * plain values; the class decides when it is written. report() stores the latest counts and draws
 * if enough time has passed, while the writer's hook enters through onEntry(). Both paths share
 * the state of the drawn line, which has no line end, so a notice erases it before writing and a
 * later report draws it again.
 */
#include "progress_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/entry_names.h"
#include "platform/printable_text.h"
#include "platform/process_text.h"
#include "platform/terminal.h"

namespace vorn_pack {

namespace {

// Counted from construction: with reports at 480, 510, 580 and 615 ms, those at 510 and 615 draw
// and the other two just store their counts.
constexpr auto kQuietPeriod = std::chrono::milliseconds(500);
constexpr auto kRefresh = std::chrono::milliseconds(100);
constexpr int kDefaultColumns = 80;

std::string decimal(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Byte counts in the unit that suits `scale`: B, kB, MB or GB (decimal).
struct Unit {
  // A divisor of exactly 1 makes amount() print whole bytes without a decimal.
  double divisor;
  const char* name;
};
// The unit is chosen apart from the number printed, so two amounts can share one: 500000 of
// 20000000 bytes reads "0.5/20.0 MB".
Unit unitFor(std::uint64_t scale) {
  if (scale >= 1000000000u) return {1e9, "GB"};
  if (scale >= 1000000u) return {1e6, "MB"};
  if (scale >= 1000u) return {1e3, "kB"};
  return {1, "B"};
}
std::string amount(std::uint64_t bytes, const Unit& unit) {
  if (unit.divisor == 1) return std::to_string(bytes);
  return decimal(static_cast<double>(bytes) / unit.divisor, "%.1f");
}
std::string bytesText(std::uint64_t bytes) {
  const Unit unit = unitFor(bytes);
  return amount(bytes, unit) + " " + unit.name;
}

std::string twoDigits(std::uint64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// m:ss, or h:mm:ss from an hour on.
std::string duration(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives "1:00" and 3725 gives "1:02:05".
  // `seconds` must not be negative, as the result is unsigned.
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  if (whole >= 3600)
    return std::to_string(whole / 3600) + ":" + twoDigits(whole / 60 % 60) + ":" + twoDigits(whole % 60);
  return std::to_string(whole / 60) + ":" + twoDigits(whole % 60);
}

// One part of the progress line and how long it stays as the width shrinks:
// parts of a lower rank are dropped first.
struct Part {
  std::string text;
  int rank;
};
// The order of sacrifice, not of display: the file count goes first and the time stays longest.
enum Rank { kFiles = 1, kBytes, kRate, kTime };

// Joins the parts ranked `lowestRank` or higher, with a space after the head and commas after
// that. Empty parts are skipped, so a missing rate leaves no stray comma.
std::string lineOf(const std::string& head, const std::vector<Part>& parts, int lowestRank) {
  std::string text = head;
  const char* separator = " ";
  for (const Part& part : parts) {
    if (part.rank < lowestRank || part.text.empty()) continue;
    text += separator + part.text;
    separator = ", ";
  }
  return text;
}

}  // namespace

std::string progressText(const ProgressState& state, std::size_t width) {
  // With no bytes to count, as when the files are all empty, the percentage follows the files: 3
  // of 4 gives 75%.
  const bool byBytes = state.bytesTotal > 0;
  const std::uint64_t done = byBytes ? state.bytesDone : state.filesDone;
  const std::uint64_t total = byBytes ? state.bytesTotal : state.filesTotal;
  // 100% only when everything is done.
  std::uint64_t percent = 100;
  // The division rounds down, so 1999 of 2000 shows 99%. A total of 0 fails `done < total`, which
  // also keeps it out of the divisor.
  if (!state.finished && done < total) percent = std::min<std::uint64_t>(99, done * 100 / total);
  const std::string head = std::to_string(percent) + "%";

  // A rate means little in the first second.
  const bool timed = state.finished || state.seconds >= 1;
  const double rate = timed && state.seconds > 0 ? static_cast<double>(state.bytesDone) / state.seconds : 0;
  const std::string rateText = rate >= 1 ? bytesText(static_cast<std::uint64_t>(rate)) + "/s" : "";

  std::vector<Part> parts;  // in the order shown
  if (state.finished) {
    parts.push_back({std::to_string(state.filesTotal) + " files", kFiles});
    // Size and time form one part of the highest rank, so they are dropped together and last.
    parts.push_back({bytesText(state.bytesTotal) + " in " + duration(state.seconds), kTime});
    parts.push_back({rateText, kRate});
  } else {
    const Unit unit = unitFor(state.bytesTotal);
    parts.push_back(
        {std::to_string(state.filesDone) + "/" + std::to_string(state.filesTotal) + " files", kFiles});
    parts.push_back(
        {amount(state.bytesDone, unit) + "/" + amount(state.bytesTotal, unit) + " " + unit.name, kBytes});
    parts.push_back({rateText, kRate});
    // The rate test keeps the division from a zero rate, and the byte test keeps the unsigned
    // subtraction from wrapping round.
    if (rate >= 1 && state.bytesDone <= state.bytesTotal)
      parts.push_back(
          {duration(static_cast<double>(state.bytesTotal - state.bytesDone) / rate) + " left", kTime});
  }

  // From the fullest line to the barest; the first that fits is shown.
  const std::vector<std::string> candidates{"vorn-pack: " + lineOf(head, parts, kFiles),
                                            lineOf(head, parts, kFiles),
                                            lineOf(head, parts, kBytes),
                                            lineOf(head, parts, kRate),
                                            lineOf(head, parts, kTime),
                                            head};
  for (const std::string& candidate : candidates)
    if (candidate.size() <= width) return candidate;
  // Narrower than even the percentage: cut it, so that the result never exceeds `width`.
  return head.substr(0, width);
}

std::string entryText(const dzip_progress& entry) {
  std::string how = entry.entry_method == 0 ? "stored" : "deflated";
  if (entry.entry_encrypted != 0) how += "+AES";
  std::string ratio = "0%";
  if (entry.entry_size > 0) {
    // Space saved, as a share of the original: 1000 bytes stored as 250 give 75%. It goes negative
    // when the stored form is larger.
    const double saved =
        (static_cast<double>(entry.entry_size) - static_cast<double>(entry.entry_stored_size)) * 100 /
        static_cast<double>(entry.entry_size);
    ratio = decimal(saved, "%.0f") + "%";
    // A loss under half a percent, such as 1000 bytes stored as 1004, is formatted as "-0".
    if (ratio == "-0%") ratio = "0%";
  }
  const std::string size = std::to_string(entry.entry_size);
  // Pads but never cuts. The method column is 12 wide because "deflated+AES" fills it exactly.
  const auto padded = [](const std::string& text, std::size_t width, bool right) {
    const std::string fill(text.size() < width ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
  };
  // The stored name (UTF-8 on Windows) in the text of the console, escaped
  // as in every message, so a hostile name cannot drive the terminal.
  return padded(size, 12, true) + "  " + padded(how, 12, false) + " " + padded(ratio, 5, true) + "  " +
         vorn_platform::printableText(vorn_platform::entryNameForMessage(entry.entry_name));
}

// The widths must follow entryText(): 12 + 2 + 12 + 1 + 5 + 2 puts the name after 34 characters in
// both.
std::string leftOutText(const dzip_progress& leftOut) {
  // The columns of entryText(): no size, "left out" for the method, no ratio.
  return std::string(11, ' ') + "-  " + "left out    " + std::string(1 + 5 + 2, ' ') +
         vorn_platform::printableText(vorn_platform::entryNameForMessage(leftOut.left_out_name)) + " (" +
         leftOut.left_out_what + ")";
}

std::string leftOutWarning(const dzip_progress& leftOut) {
  return "vorn-pack: warning: " + vorn_platform::quoted(leftOut.left_out_source) + " is a " +
         leftOut.left_out_what + ", left out\n";
}

bool takesEscapeSequences(std::FILE* stream) {
  if (!vorn_platform::isTerminal(stream)) return false;
  std::string term;
  return vorn_platform::environmentVariable("TERM", term) == vorn_platform::Variable::kSet && !term.empty() &&
         term != "dumb";
}

// `width` matters just for the spaces, and must cover the text last drawn or its end stays
// visible.
std::string erasingText(bool takesEscapes, std::size_t width) {
  if (takesEscapes) return "\r\033[K";
  return "\r" + std::string(width, ' ') + "\r";
}

// Members are initialised in the order the class declares them, so start_ must stay declared
// before lastShown_, which copies it. The hook holds `this`, so a second instance alive at the
// same time would take over the first one's notices.
ProgressLine::ProgressLine(bool line, bool listEntries, std::FILE* listing)
    : line_(line),
      listEntries_(listEntries),
      listing_(listing),
      escapes_(line && takesEscapeSequences(stderr)),
      start_(std::chrono::steady_clock::now()),
      lastShown_(start_) {
  // Installed with or without the listing: a file left out of a tree is
  // warned of either way.
  dzip_set_progress(&ProgressLine::onEntry, this);
}

ProgressLine::~ProgressLine() {
  // Unhook first, so that no notice can reach an object being destroyed.
  dzip_set_progress(nullptr, nullptr);
  if (!line_ && !listEntries_) return;
  if (line_ && listEntries_ && reported_) {
    // The last state stays: done, or where a failure stopped it.
    const bool done = current_.filesDone == current_.filesTotal && current_.bytesDone == current_.bytesTotal;
    // Drawn even if the quiet period had kept the line hidden so far, so a short run with a
    // listing still ends with its totals.
    draw(done);
    std::fputc('\n', stderr);
  } else if (shown_) {
    clear();
  }
  std::fflush(stderr);
}

// The two fields are tested independently. Left-out files are told of whatever the options,
// entries just when a listing was asked for.
void ProgressLine::onEntry(const dzip_progress* progress, void* self) {
  auto* line = static_cast<ProgressLine*>(self);
  if (progress->left_out_source != nullptr) line->tellLeftOut(*progress);
  if (progress->entry_name != nullptr && line->listEntries_) line->listEntry(*progress);
}

void ProgressLine::tellLeftOut(const dzip_progress& leftOut) {
  if (shown_) clear();
  if (listEntries_) {
    vorn_platform::writeText(listing_, leftOutText(leftOut) + "\n");
    // Flushed before the warning is written, so the two keep their order when both streams reach
    // the same terminal.
    std::fflush(listing_);
  }
  vorn_platform::writeText(stderr, leftOutWarning(leftOut));
  std::fflush(stderr);
}

void ProgressLine::listEntry(const dzip_progress& entry) {
  if (shown_) clear();
  vorn_platform::writeText(listing_, entryText(entry) + "\n");
  std::fflush(listing_);
  const std::string warning = caseClashes_.note(entry.entry_name);
  if (!warning.empty()) {
    vorn_platform::writeText(stderr, warning);
    std::fflush(stderr);
  }
}

bool ProgressLine::report(const nimbo_core_library::vorn::File::Progress& progress) {
  // Stored before any early return, because the destructor compares and draws these counts even
  // when this report is not shown.
  current_ = progress;
  reported_ = true;
  if (!line_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuietPeriod) return true;
  // After a notice has cleared the line, shown_ is false and the next report redraws without
  // waiting for the refresh interval.
  if (shown_ && now - lastShown_ < kRefresh) return true;
  lastShown_ = now;
  draw(false);
  return true;
}

void ProgressLine::draw(bool finished) {
  ProgressState state;
  state.filesDone = current_.filesDone;
  state.filesTotal = current_.filesTotal;
  state.bytesDone = current_.bytesDone;
  state.bytesTotal = current_.bytesTotal;
  state.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  state.finished = finished;
  int columns = vorn_platform::terminalColumns(stderr);
  if (columns <= 0) columns = kDefaultColumns;
  // One column short of the width, so the cursor never wraps to a new line.
  const std::string text = progressText(state, static_cast<std::size_t>(columns > 1 ? columns - 1 : 1));
  if (escapes_) {
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
  } else {  // spaces over what is left of the line before
    // A line of 34 characters after one of 40 gets 6 spaces. Bytes equal columns here because
    // progressText() produces plain ASCII.
    const std::string over(drawnWidth_ > text.size() ? drawnWidth_ - text.size() : 0, ' ');
    std::fprintf(stderr, "\r%s%s", text.c_str(), over.c_str());
  }
  drawnWidth_ = text.size();
  std::fflush(stderr);
  shown_ = true;
}

// Relies on drawnWidth_ from the last draw(), and resets shown_ so that notices do not erase a
// line that is already gone.
void ProgressLine::clear() {
  std::fputs(erasingText(escapes_, drawnWidth_).c_str(), stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace vorn_pack
