// vorn-bench: drives the library for the benchmark's package cases, each
// run printing one line of JSON for bench.py:
//   vorn-bench write THREADS PROGRESS ARCHIVE ITEM...
//     writes the package with File::threads(THREADS); PROGRESS 1 sets a
//     progress function that only counts; prints the wall time, the
//     reports and the longest time between two of them
//   vorn-bench cancel THREADS AFTER_MS ARCHIVE ITEM...
//     returns false from the progress function at its first report
//     AFTER_MS into close(); prints the time from that false to close()'s
//     return, and what is left beside ARCHIVE
//   vorn-bench shutdown THREADS AFTER_MS ARCHIVE ITEM...
//     calls dzip_shutdown() from another thread AFTER_MS into close();
//     prints the time from its return to close()'s
// Not installed; built with the benchmark only.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dzip/dzip.h"
#include "vorn/vorn.h"

namespace {

using Clock = std::chrono::steady_clock;
using nimbo_core_library::vorn::File;

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// What is beside the archive now, as a JSON list of names.
std::string leftBeside(const std::string& archive) {
  std::string list = "[";
  const std::filesystem::path folder = std::filesystem::absolute(archive).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (list.size() > 1) list += ", ";
    list += "\"" + entry.path().filename().string() + "\"";
  }
  return list + "]";
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

int usage() {
  std::fprintf(stderr,
               "usage: vorn-bench write THREADS PROGRESS ARCHIVE ITEM...\n"
               "       vorn-bench cancel|shutdown THREADS AFTER_MS ARCHIVE ITEM...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return usage();
  const std::string what = argv[1];
  const unsigned threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const long number = std::strtol(argv[3], nullptr, 10);
  const std::string archive = argv[4];
  File package(File::Create, archive);
  for (int i = 5; i < argc; ++i) package.insert(argv[i]);
  package.threads(threads);

  const Clock::time_point start = Clock::now();
  Clock::time_point last = start, cancelledAt{};
  double longestGap = 0;
  long reports = 0;
  bool cancelled = false;
  std::thread stopper;
  if (what == "write") {
    if (number == 1)
      package.progress([&](const File::Progress&) {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, msBetween(last, now));
        last = now;
        ++reports;
        return true;
      });
  } else if (what == "cancel") {
    package.progress([&](const File::Progress&) {
      ++reports;
      if (Clock::now() - start < std::chrono::milliseconds(number)) return true;
      cancelled = true;
      cancelledAt = Clock::now();
      return false;
    });
  } else if (what == "shutdown") {
    stopper = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(number));
      dzip_shutdown();
      cancelledAt = Clock::now();
      cancelled = true;
    });
  } else {
    return usage();
  }
  const bool written = package.close();
  const Clock::time_point end = Clock::now();
  if (stopper.joinable()) stopper.join();
  longestGap = std::max(longestGap, reports > 0 ? msBetween(last, end) : 0.0);
  std::printf(
      "{\"written\": %s, \"wall_ms\": %.3f, \"reports\": %ld, \"longest_gap_ms\": %.3f, \"stopped\": %s, "
      "\"stop_to_return_ms\": %.3f, \"error\": %s, \"left\": %s}\n",
      written ? "true" : "false", msBetween(start, end), reports, longestGap, cancelled ? "true" : "false",
      cancelled ? msBetween(cancelledAt, end) : 0.0, quoted(package.lastError()).c_str(),
      leftBeside(archive).c_str());
  return 0;
}
