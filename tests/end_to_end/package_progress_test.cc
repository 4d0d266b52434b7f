// A package's own threads and progress through the shipped libraries: one
// progress over its files and manifest, checked against what Python's
// zipfile reads; a cancel at once and mid-write, on one big file and on
// many small ones, at no worker threads and at several; two packages
// closed at once on two threads; and the threads a package is given being
// its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dzip/dzip.h"
#include "platform/processors.h"
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "support/temporary_directory_override.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

namespace fs = std::filesystem;

// Text that deflate shrinks, slowly at level 9.
std::string text(std::size_t bytes, unsigned seed) {
  static const char* const kWords[] = {"package", "archive", "manifest", "deflate", "window", "entry",
                                       "thread",  "record",  "offset",   "value",   "key",    "index"};
  std::string out;
  out.reserve(bytes + 16);
  for (unsigned n = seed; out.size() < bytes; n = n * 1103515245u + 12345u) {
    out += kWords[(n >> 16) % 12];
    out += (n >> 8) % 9 == 0 ? '\n' : ' ';
  }
  out.resize(bytes);
  return out;
}

// The names of the archive's entries, as Python's zipfile lists them.
std::vector<std::string> entryNames(const std::string& archive) {
  const vorn_testing::CommandResult listed = vorn_testing::listWithZipfile(archive);
  EXPECT_EQ(listed.status, 0) << listed.output;
  std::vector<std::string> names;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

std::uint64_t bytesOfFiles(const fs::path& tree) {
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// Every report a package's function was given, with the thread it ran on.
struct Reports {
  std::vector<File::Progress> seen;
  std::set<std::thread::id> threads;

  std::function<bool(const File::Progress&)> recorder() {
    return [this](const File::Progress& now) {
      seen.push_back(now);
      threads.insert(std::this_thread::get_id());
      return true;
    };
  }
};

// The totals stay once given, counts never go back nor pass them, and the
// last report has every count at its total.
::testing::AssertionResult isOneProgress(const std::vector<File::Progress>& seen) {
  if (seen.size() < 2) return ::testing::AssertionFailure() << seen.size() << " reports";
  const File::Progress& end = seen.back();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const File::Progress& now = seen[i];
    const bool known = now.filesTotal > 0 || now.bytesTotal > 0;
    if (known && (now.filesTotal != end.filesTotal || now.bytesTotal != end.bytesTotal))
      return ::testing::AssertionFailure() << "report " << i << " has other totals";
    if (now.filesDone > now.filesTotal || now.bytesDone > now.bytesTotal)
      return ::testing::AssertionFailure() << "report " << i << " passes its totals";
    if (i > 0 && (now.filesDone < seen[i - 1].filesDone || now.bytesDone < seen[i - 1].bytesDone ||
                  now.filesTotal < seen[i - 1].filesTotal))
      return ::testing::AssertionFailure() << "report " << i << " goes back";
  }
  if (end.filesDone != end.filesTotal || end.bytesDone != end.bytesTotal)
    return ::testing::AssertionFailure() << "the last report is not at the totals";
  return ::testing::AssertionSuccess();
}

class PackageProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.root() / "tmp");
    fs::create_directories(dir_.root() / "out");
    tmp_ = std::make_unique<vorn_testing::TemporaryDirectoryOverride>(dir_.path("tmp"));
  }
  void TearDown() override { tmp_.reset(); }

  // A tree of `files` small text files in folders of 100, one empty folder,
  // and with `big` one file of that many bytes.
  std::string tree(const std::string& name, std::size_t files, std::size_t big = 0) {
    for (std::size_t i = 0; i < files; ++i)
      dir_.write(name + "/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
                 text(500 + i % 3000, static_cast<unsigned>(i)));
    fs::create_directories(dir_.root() / name / "empty");
    if (big > 0) dir_.write(name + "/big.txt", text(big, 7));
    return dir_.path(name);
  }

  bool onlyTheArchiveIn(const std::string& folder, const std::string& archive) const {
    return vorn_testing::namesIn(dir_.root() / folder) ==
           std::vector<std::string>{fs::path(archive).filename().string()};
  }

  vorn_testing::ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
};

TEST_F(PackageProgressTest, TotalsCoverTheFilesAndTheManifestAndNothingGoesBack) {
  const std::string items = tree("tree", 300, 5 << 20);  // a file in pieces among small ones
  for (const unsigned threads : {0u, 4u}) {
    SCOPED_TRACE(threads);
    const std::string archive = dir_.path("out/p" + std::to_string(threads) + ".zip");
    File package(File::Create, archive);
    package.insert(items);
    package.info()["title"] = "Progress";  // "title:Progress" CR LF
    package.threads(threads);
    Reports reports;
    package.progress(reports.recorder());
    ASSERT_TRUE(package.close()) << package.lastError();

    EXPECT_TRUE(isOneProgress(reports.seen));
    const std::vector<std::string> names = entryNames(archive);
    EXPECT_EQ(reports.seen.back().filesTotal, names.size()) << "every entry, directories and info.dat too";
    EXPECT_EQ(reports.seen.back().bytesTotal, bytesOfFiles(items) + 16);
    const std::set<std::string> stored(names.begin(), names.end());
    for (const File::Progress& now : reports.seen)
      if (!now.entry.empty()) {
        EXPECT_EQ(stored.count(now.entry), 1u) << now.entry;
      }
    EXPECT_EQ(reports.threads, std::set<std::thread::id>{std::this_thread::get_id()}) << "the closing thread";
    EXPECT_EQ(vorn_testing::testWith7z(archive).status, 0);
  }
}

// A false at the first report, or at one in the middle of the write: the
// package is cancelled, nothing is left in its folder (its old archive was
// deleted first) nor in the temporary one, the function is not called
// again, and the next package there is written as ever.
TEST_F(PackageProgressTest, CancelAtOnceOrMidWriteLeavesNothingAtAnyThreadCount) {
  const std::string big = tree("big", 0, 48 << 20);
  const std::string small = tree("small", 6000);
  const struct {
    const char* what;
    const std::string& items;
  } inputs[] = {{"one big file", big}, {"many small files", small}};
  for (const auto& input : inputs)
    for (const unsigned threads : {0u, 4u})
      for (const bool midWrite : {false, true}) {
        SCOPED_TRACE(testing::Message() << input.what << ", " << threads << " threads, "
                                        << (midWrite ? "mid-write" : "at once"));
        const std::string archive = dir_.write("out/c.zip", "previous package");
        File package(File::Create, archive);
        package.insert(input.items);
        package.compressionLevel(9);  // long enough to be cancelled in the middle
        package.threads(threads);
        std::vector<File::Progress> seen;
        bool cancelled = false, calledAfter = false;
        package.progress([&](const File::Progress& now) {
          calledAfter = calledAfter || cancelled;
          seen.push_back(now);
          const bool inTheMiddle = (now.bytesDone > 0 && now.bytesDone < now.bytesTotal) ||
                                   (now.filesDone > 0 && now.filesDone < now.filesTotal);
          cancelled = !midWrite || inTheMiddle;
          return !cancelled;
        });
        ASSERT_FALSE(package.close()) << "written before a report in the middle";
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(calledAfter);
        EXPECT_EQ(package.lastError(), archive + ": the package was cancelled by its progress function");
        EXPECT_TRUE(vorn_testing::namesIn(dir_.root() / "out").empty());
        EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp"));
        if (!midWrite) {
          EXPECT_EQ(seen.size(), 1u);
        }
      }
  File next(File::Create, dir_.path("out/next.zip"));
  next.insert(small);
  next.threads(4);
  next.progress([](const File::Progress&) { return true; });
  EXPECT_TRUE(next.close()) << next.lastError();
  EXPECT_TRUE(onlyTheArchiveIn("out", dir_.path("out/next.zip")));
}

// Two packages closed at the same time on two threads, with other thread
// counts and functions: each function runs on its own package's thread
// and sees that package's totals and entries only.
TEST_F(PackageProgressTest, TwoPackagesClosedAtOnceSeeOnlyTheirOwnReports) {
  const struct {
    std::string items;
    unsigned threads;
  } packages[] = {{tree("first", 2000, 3 << 20), 4}, {tree("second", 40, 9 << 20), 0}};
  Reports reports[2];
  bool written[2] = {false, false};
  std::thread::id closers[2];
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      File package(File::Create, dir_.path("out/p" + std::to_string(i) + ".zip"));
      package.insert(packages[i].items);
      package.threads(packages[i].threads);
      package.progress(reports[i].recorder());
      closers[i] = std::this_thread::get_id();
      for (++ready; ready < 2;) std::this_thread::yield();
      written[i] = package.close();
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(written[i]);
    const std::string archive = dir_.path("out/p" + std::to_string(i) + ".zip");
    EXPECT_TRUE(isOneProgress(reports[i].seen));
    EXPECT_EQ(reports[i].threads, std::set<std::thread::id>{closers[i]});
    EXPECT_EQ(reports[i].seen.back().filesTotal, entryNames(archive).size());
    EXPECT_EQ(reports[i].seen.back().bytesTotal, bytesOfFiles(packages[i].items));
    const std::string own = i == 0 ? "first/" : "second/";
    for (const File::Progress& now : reports[i].seen)
      if (!now.entry.empty()) {
        EXPECT_EQ(now.entry.rfind(own, 0), 0u) << now.entry;
      }
  }
}

#if !defined(_WIN32)
// Threads of the process, as Linux lists them.
std::size_t processThreads() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) count += entry.is_directory() ? 1 : 0;
  return count;
}
#endif

// The workers a package runs with are the count it was given, whatever the
// process-wide setting for tools says: none by default, as many as asked;
// but tiny files on every processor leave one to the writing thread, whose
// entries keep it busier than a worker.
TEST_F(PackageProgressTest, APackageRunsOnTheThreadsItWasGiven) {
  VORN_SKIP_ON_WINDOWS("counts the process's threads in Linux's /proc/self/task");
#if !defined(_WIN32)
  if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "no /proc/self/task";
  const std::string big = tree("tree", 0, 6 << 20);
  // On every processor, a file in pieces, enough of them to keep every
  // worker at it while the progress looks.
  const std::string pieces = tree("pieces", 0, 48 << 20);
  // Enough tiny files that the workers, far ahead of the writing thread,
  // wait for it to take their work while the progress looks.
  for (int i = 0; i < 20000; ++i)
    dir_.write("tiny/d" + std::to_string(i / 200) + "/f" + std::to_string(i), std::to_string(i));
  const std::string tiny = dir_.path("tiny");
  const unsigned processors = std::max(2u, vorn_platform::usableProcessors());
  dzip_set_threads(8);  // a tool's setting, which the packages' own replace
  struct Case {
    const std::string& items;
    unsigned threads;
    std::size_t workers;
  };
  std::vector<Case> cases = {{big, 0, 0},
                             {big, 1, 0},  // 1 is the same as 0
                             {big, 3, 3},
                             {pieces, processors, processors}};
  // With fewer processors a worker's share is larger than the writer's.
  if (processors >= 4) {
    cases.push_back({tiny, processors, processors - 1});
    cases.push_back({tiny, processors - 1, processors - 1});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [items, threads, workers] = cases[i];
    SCOPED_TRACE(testing::Message() << threads << " threads for " << items);
    File package(File::Create, dir_.path("out/t" + std::to_string(i) + ".zip"));
    package.insert(items);
    package.compressionLevel(9);
    package.threads(threads);
    const std::size_t before = processThreads();
    std::size_t most = 0;
    package.progress([&](const File::Progress& now) {
      if (now.filesDone < now.filesTotal) most = std::max(most, processThreads());
      return true;
    });
    EXPECT_TRUE(package.close()) << package.lastError();
    EXPECT_EQ(most, before + workers);
  }
  dzip_set_threads(0);
#endif
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
