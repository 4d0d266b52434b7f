#include "progress_line.h"

#include <cstdio>

namespace vorn_pack {

namespace {

constexpr auto kQuietPeriod = std::chrono::milliseconds(500);
constexpr auto kRefresh = std::chrono::milliseconds(100);

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

ProgressLine::ProgressLine(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()), lastShown_(start_) {
  if (enabled_) dzip_set_progress(&ProgressLine::onProgress, this);
}

ProgressLine::~ProgressLine() {
  if (!enabled_) return;
  dzip_set_progress(nullptr, nullptr);
  if (shown_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::onProgress(const dzip_progress* progress, void* self) {
  static_cast<ProgressLine*>(self)->show(*progress);
}

void ProgressLine::show(const dzip_progress& progress) {
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuietPeriod || now - lastShown_ < kRefresh) return;
  lastShown_ = now;
  shown_ = true;
  std::fprintf(stderr, "\rvorn-pack: %llu/%llu files, %.1f/%.1f MB\033[K",
               static_cast<unsigned long long>(progress.files_done),
               static_cast<unsigned long long>(progress.files_total), megabytes(progress.bytes_done),
               megabytes(progress.bytes_total));
  std::fflush(stderr);
}

}  // namespace vorn_pack
