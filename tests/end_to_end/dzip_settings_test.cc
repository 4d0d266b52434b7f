// The writer's process-wide settings for tools, called through the C entry
// points: the tree filter, the limit on entry times and the per-entry
// report of the progress hook, checked against what Python's zipfile reads,
// and that a call reads them once, as it starts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#include <utime.h>
#endif

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"

namespace {

using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

int addItems(const std::string& archive, const std::string& items, int level = 5,
             const char* password = nullptr) {
  ArchiveCommand record = vorn_testing::addItemsRecord();
  record.compressionLevel = level;
  record.archiveName = archive.c_str();
  record.itemList = items.c_str();
  if (password != nullptr) {
    record.encrypt = 1;
    record.password = password;
  }
  return dzip(&record);
}

std::string quoted(std::initializer_list<std::string> paths) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "\"" : " \"") + path + "\"";
  return list;
}

struct Stored {
  std::uint64_t size = 0, compressedSize = 0;
  int method = -1;
  std::time_t mtime = 0;  // as the DOS time reads back in this process's time zone
};

// Every entry as Python's zipfile reads it from the central directory.
std::map<std::string, Stored> readEntries(const std::string& archive) {
  static const char kScript[] =
      "import sys, time, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  print(i.filename, i.file_size, i.compress_size, i.compress_type,\n"
      "        int(time.mktime(i.date_time + (0, 0, -1))), sep='\\t')\n";
  const auto listing =
      runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " + shellQuoted(archive));
  EXPECT_EQ(listing.status, 0) << listing.output;
  std::map<std::string, Stored> entries;
  std::size_t at = 0;
  while (at < listing.output.size()) {
    const std::size_t end = listing.output.find('\n', at);
    const std::string line = listing.output.substr(at, end - at);
    at = end == std::string::npos ? listing.output.size() : end + 1;
    char name[512];
    unsigned long long size, compressed;
    int method;
    long long mtime;
    if (std::sscanf(line.c_str(), "%511[^\t]\t%llu\t%llu\t%d\t%lld", name, &size, &compressed, &method,
                    &mtime) == 5)
      entries[name] = Stored{size, compressed, method, static_cast<std::time_t>(mtime)};
  }
  return entries;
}

void setTimes(const std::string& path, std::time_t when) {
#if defined(_WIN32)
  // The C library's utime() cannot open a folder: the handle a folder's
  // times are set through needs FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE file =
      CreateFileW(vorn_testing::detail::wideFromCodePage(CP_ACP, path).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  // 100-nanosecond steps since 1601.
  const unsigned long long ticks = (static_cast<unsigned long long>(when) + 11644473600ull) * 10000000ull;
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const BOOL set = SetFileTime(file, nullptr, &time, &time);
  CloseHandle(file);
  ASSERT_TRUE(set) << path;
#else
  struct utimbuf times {};
  times.actime = times.modtime = when;
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
#endif
}

class DzipSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("tree/keep.txt", "keep\n");
    dir_.write("tree/drop.o", "object");
    dir_.write("tree/sub/inner.txt", "inner\n");
    dir_.write("tree/sub/deeper/x.o", "x");
    dir_.write("tree/build/out.bin", "built");
    archive_ = dir_.path("out.zip");
  }
  void TearDown() override {
    dzip_set_tree_filter(nullptr, nullptr);
    dzip_set_mtime_limit(-1);
    dzip_set_progress(nullptr, nullptr);
    dzip_set_threads(0);
  }
  vorn_testing::ScratchDir dir_;
  std::string archive_;
};

struct FilterLog {
  std::vector<std::string> names;
  std::set<std::string> refused;
  std::map<std::string, std::string> sources;
};

int logAndRefuse(const char* name, const char* source, void* context) {
  auto& log = *static_cast<FilterLog*>(context);
  log.names.push_back(name);
  log.sources[name] = source;
  return log.refused.count(name) != 0 ? 1 : 0;
}

TEST_F(DzipSettingsTest, TreeFilterLeavesOutWhatItRefusesAndDoesNotDescendRefusedDirectories) {
  const std::string loose = dir_.write("loose.o", "named itself");
  FilterLog log;
  log.refused = {"tree/drop.o", "tree/build/", "tree/sub/deeper/x.o"};
  dzip_set_tree_filter(&logAndRefuse, &log);
  ASSERT_EQ(addItems(archive_, quoted({dir_.path("tree"), loose})), 0) << dzip_last_error();

  std::set<std::string> stored;
  for (const auto& entry : readEntries(archive_)) stored.insert(entry.first);
  EXPECT_EQ(stored, (std::set<std::string>{"tree/", "tree/keep.txt", "tree/sub/", "tree/sub/inner.txt",
                                           "tree/sub/deeper/", "loose.o"}));
  // Asked once per entry found in the tree, in the order of the walk,
  // directories with their '/', never about the items themselves nor about
  // what lies in a refused directory.
  EXPECT_EQ(log.names,
            (std::vector<std::string>{"tree/build/", "tree/drop.o", "tree/keep.txt", "tree/sub/",
                                      "tree/sub/deeper/", "tree/sub/deeper/x.o", "tree/sub/inner.txt"}));
  // The source is the path the writer opens, joined with the system's
  // separator.
#if defined(_WIN32)
  EXPECT_EQ(log.sources["tree/sub/inner.txt"], dir_.path("tree") + "\\sub\\inner.txt");
#else
  EXPECT_EQ(log.sources["tree/sub/inner.txt"], dir_.path("tree") + "/sub/inner.txt");
#endif

#if !defined(_WIN32)  // a FIFO, as POSIX makes them
  // What is left out is not read: a FIFO is left out of a tree anyway, and
  // one the filter refuses is not even described.
  ASSERT_EQ(::mkfifo(dir_.path("tree/pipe").c_str(), 0600), 0);
  log.refused.insert("tree/pipe");
  std::filesystem::remove(archive_);
  EXPECT_EQ(addItems(archive_, quoted({dir_.path("tree")})), 0) << dzip_last_error();
  EXPECT_EQ(readEntries(archive_).count("tree/pipe"), 0u);
  log.refused.erase("tree/pipe");
  std::filesystem::remove(archive_);
  EXPECT_EQ(addItems(archive_, quoted({dir_.path("tree")})), 0) << dzip_last_error();
  EXPECT_EQ(readEntries(archive_).count("tree/pipe"), 0u);

  dzip_set_tree_filter(nullptr, nullptr);  // removed: everything again
  std::filesystem::remove(dir_.path("tree/pipe"));
#else
  dzip_set_tree_filter(nullptr, nullptr);
#endif
  std::filesystem::remove(archive_);
  ASSERT_EQ(addItems(archive_, quoted({dir_.path("tree")})), 0) << dzip_last_error();
  EXPECT_EQ(readEntries(archive_).count("tree/build/out.bin"), 1u);
}

TEST_F(DzipSettingsTest, TimeLimitClampsLaterEntryTimesOnlyAndCanBeRemoved) {
  const std::time_t limit = 1600000000;  // 2020-09-13
  const std::string early = dir_.write("early.txt", "e");
  setTimes(early, 1000000000);  // 2001, before the limit: kept
  setTimes(dir_.path("tree/keep.txt"), limit + 86400 * 400);
  setTimes(dir_.path("tree/sub"), limit + 5);
  setTimes(dir_.path("tree"), limit - 86400);  // before: kept

  const struct {
    std::int64_t setting;
    bool clamped;
  } cases[] = {{limit, true}, {-1, false}};
  for (const auto& c : cases) {
    dzip_set_mtime_limit(c.setting);
    std::filesystem::remove(archive_);
    ASSERT_EQ(addItems(archive_, quoted({dir_.path("tree"), early})), 0) << dzip_last_error();
    auto entries = readEntries(archive_);
    // DOS times have two-second steps.
    EXPECT_NEAR(entries["early.txt"].mtime, 1000000000, 2) << c.setting;
    EXPECT_NEAR(entries["tree/"].mtime, limit - 86400, 2) << c.setting;
    EXPECT_NEAR(entries["tree/keep.txt"].mtime, c.clamped ? limit : limit + 86400 * 400, 2) << c.setting;
    EXPECT_NEAR(entries["tree/sub/"].mtime, c.clamped ? limit : limit + 5, 2) << c.setting;
    // Files written just now are later than the limit too.
    EXPECT_EQ(entries["tree/sub/inner.txt"].mtime <= limit + 1, c.clamped) << c.setting;
  }
}

TEST_F(DzipSettingsTest, TimeLimitMakesTheSameFilesTheSameBytesWhateverTheirTimes) {
  // The same content under two different sets of times, both after the limit.
  dzip_set_mtime_limit(1500000000);
  std::string bytes[2];
  for (int run = 0; run < 2; ++run) {
    const std::string copy = dir_.path("run" + std::to_string(run));
    std::filesystem::create_directories(copy);
    ASSERT_EQ(runCommand("cp -r " + shellQuoted(dir_.path("tree")) + " " + shellQuoted(copy)).status, 0);
    std::time_t when = 1600000000 + run * 1000;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(copy + "/tree"))
      setTimes(entry.path().string(), when += 7);
    setTimes(copy + "/tree", 1700000000 + run);
    const std::string archive = copy + ".zip";
    ASSERT_EQ(addItems(archive, quoted({copy + "/tree"})), 0) << dzip_last_error();
    bytes[run] = readFile(archive);
  }
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the two packages differ";
}

// A tree filter that, when first asked, removes itself, sets a time limit
// and removes the progress hook, as a tool's callback on another thread
// might.
struct Changer {
  std::vector<std::string> asked;
  std::uint64_t progressCalls = 0;
};

int changeSettings(const char* name, const char* /*source*/, void* context) {
  auto& changer = *static_cast<Changer*>(context);
  if (changer.asked.empty()) {
    dzip_set_tree_filter(nullptr, nullptr);
    dzip_set_mtime_limit(1600000000);
    dzip_set_progress(nullptr, nullptr);
  }
  changer.asked.push_back(name);
  return 0;
}

void countProgress(const dzip_progress* /*progress*/, void* context) {
  ++static_cast<Changer*>(context)->progressCalls;
}

TEST_F(DzipSettingsTest, SettingsChangedDuringACallTakeEffectAtTheNextCall) {
  // Regression: each setting was read where it was used, so a change made
  // while a call ran applied to part of its entries only.
  const std::time_t late = 1600000000 + 86400 * 400;
  setTimes(dir_.path("tree/keep.txt"), late);
  Changer changer;
  dzip_set_tree_filter(&changeSettings, &changer);
  dzip_set_progress(&countProgress, &changer);
  ASSERT_EQ(addItems(archive_, quoted({dir_.path("tree")})), 0) << dzip_last_error();
  // The filter is asked about every entry of the tree, the hook told of
  // the reads, and no time is limited.
  EXPECT_EQ(changer.asked, (std::vector<std::string>{"tree/build/", "tree/build/out.bin", "tree/drop.o",
                                                     "tree/keep.txt", "tree/sub/", "tree/sub/deeper/",
                                                     "tree/sub/deeper/x.o", "tree/sub/inner.txt"}));
  EXPECT_GT(changer.progressCalls, 0u);
  EXPECT_NEAR(readEntries(archive_)["tree/keep.txt"].mtime, late, 2);

  // The next call has no filter nor hook, and the limit.
  const std::uint64_t progressCalls = changer.progressCalls;
  std::filesystem::remove(archive_);
  ASSERT_EQ(addItems(archive_, quoted({dir_.path("tree")})), 0) << dzip_last_error();
  EXPECT_EQ(changer.asked.size(), 8u);
  EXPECT_EQ(changer.progressCalls, progressCalls);
  EXPECT_NEAR(readEntries(archive_)["tree/keep.txt"].mtime, 1600000000, 2);
}

struct Reported {
  std::string name;
  std::uint64_t size, storedSize;
  int method;
  bool encrypted;
  std::uint64_t filesDone;
};

struct ReportLog {
  std::vector<Reported> entries;
  std::uint64_t readCalls = 0;
};

void record(const dzip_progress* progress, void* context) {
  auto& log = *static_cast<ReportLog*>(context);
  if (progress->entry_name == nullptr) {
    ++log.readCalls;
    return;
  }
  log.entries.push_back(Reported{progress->entry_name, progress->entry_size, progress->entry_stored_size,
                                 progress->entry_method, progress->entry_encrypted == 1,
                                 progress->files_done});
}

TEST_F(DzipSettingsTest, ProgressHookReportsEachWrittenEntryAsZipfileReadsIt) {
  // In-memory deflate, the streamed path past 8 MiB, empty files and
  // directories; stored and deflated; with and without AES; with and
  // without workers.
  std::string big;
  while (big.size() < (9u << 20)) big += "streamed line " + std::to_string(big.size()) + "\n";
  dir_.write("tree/sub/big.txt", big);
  dir_.write("tree/empty.txt", "");
  std::filesystem::create_directories(dir_.path("tree/hollow"));
  // A link, whose target text goes to libzip as a buffer: once left out of
  // the reports.
#if !defined(_WIN32)
  std::filesystem::create_symlink("keep.txt", dir_.path("tree/link"));
#endif
  const struct {
    int level;
    const char* password;
    unsigned threads;
  } cases[] = {{5, nullptr, 0}, {0, nullptr, 0}, {9, "pw", 4}, {0, "pw", 0}, {1, nullptr, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.password ? " with AES" : "") + ", threads " +
                 std::to_string(c.threads));
    ReportLog log;
    dzip_set_progress(&record, &log);
    dzip_set_threads(c.threads);
    std::filesystem::remove(archive_);
    ASSERT_EQ(addItems(archive_, quoted({dir_.path("tree")}), c.level, c.password), 0) << dzip_last_error();
    dzip_set_progress(nullptr, nullptr);

    const auto stored = readEntries(archive_);
    ASSERT_EQ(log.entries.size(), stored.size());
    std::vector<std::string> order;
    for (const Reported& entry : log.entries) {
      order.push_back(entry.name);
      const auto it = stored.find(entry.name);
      ASSERT_NE(it, stored.end()) << entry.name;
      EXPECT_EQ(entry.size, it->second.size) << entry.name;
      EXPECT_EQ(entry.storedSize, it->second.compressedSize) << entry.name;
      const bool directory = entry.name.back() == '/';
      // Directories and level 0 are stored; the big text deflates; the few
      // bytes of the other files deflate no smaller, and are stored too.
      if (directory || c.level == 0 || entry.name == "tree/link") {
        EXPECT_EQ(entry.method, 0) << entry.name;
      } else if (entry.name == "tree/sub/big.txt") {
        EXPECT_EQ(entry.method, 8) << entry.name;
      }
      EXPECT_EQ(entry.encrypted, c.password != nullptr && !directory) << entry.name;
      // An AES entry's header says 99 (AE-x), its real method in an extra field.
      EXPECT_EQ(it->second.method, entry.encrypted ? 99 : entry.method) << entry.name;
    }
    // In the order they are stored: the walk's sorted order.
    std::vector<std::string> expected{"tree/",
                                      "tree/build/",
                                      "tree/build/out.bin",
                                      "tree/drop.o",
                                      "tree/empty.txt",
                                      "tree/hollow/",
                                      "tree/keep.txt",
                                      "tree/sub/",
                                      "tree/sub/big.txt",
                                      "tree/sub/deeper/",
                                      "tree/sub/deeper/x.o",
                                      "tree/sub/inner.txt"};
#if !defined(_WIN32)
    expected.insert(expected.begin() + 7, "tree/link");
#endif
    EXPECT_EQ(order, expected);
    EXPECT_EQ(log.entries.back().filesDone, 7u);
    EXPECT_GT(log.readCalls, 0u);
  }

  // Adding to an existing archive reports only what is added.
  ReportLog log;
  dzip_set_progress(&record, &log);
  ASSERT_EQ(addItems(archive_, quoted({dir_.write("later.txt", "later")})), 0) << dzip_last_error();
  dzip_set_progress(nullptr, nullptr);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].name, "later.txt");
  EXPECT_EQ(vorn_testing::testWith7z(archive_, "").status, 0);
}

}  // namespace
