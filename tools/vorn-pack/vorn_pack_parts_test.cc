// The parts of vorn-pack called directly: exclusion patterns, item lists,
// times, the progress line's text and the read-back test of a package,
// whose verdicts are checked against 7z's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "exclusions.h"
#include "files_from.h"
#include "package_check.h"
#include "progress_line.h"
#include "source_date.h"
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "vorn/vorn.h"

namespace vorn_pack {
namespace {

using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

TEST(ExclusionsTest, PatternsMatchTheNameOrItsEndFromAnyComponent) {
  const struct {
    std::vector<std::string> patterns;
    const char* name;
    bool excluded;
  } cases[] = {
      {{"*.o"}, "tree/sub/a.o", true},
      {{"*.o"}, "tree/sub/a.obj", false},
      {{"sub/*.o"}, "tree/sub/a.o", true},  // from the component "sub" on
      {{"ub/*.o"}, "tree/sub/a.o", false},  // not from inside a component
      {{"build"}, "tree/build/", true},     // a directory, its '/' aside
      {{"build"}, "tree/rebuild/", false},
      {{"build"}, "tree/build.txt", false},
      {{"tree/build"}, "tree/build/", true},  // the whole name
      {{"tree"}, "tree/", true},
      {{"tree/*"}, "tree/", true},  // "tree/" itself, as bsdtar has it
      {{"deep/*"}, "tree/deep/", true},
      {{"deep/*"}, "tree/deep", false},    // a file named "deep"
      {{"tree/*"}, "tree/a/b.txt", true},  // '*' crosses '/'
      {{"*.txt", "*.o"}, "x/y.o", true},   // any of several
      {{"*.txt", "*.o"}, "x/y.c", false},
      {{}, "anything", false},
      {{"a b*"}, "dir/a b c.txt", true},
  };
  for (const auto& c : cases) {
    const Exclusions exclusions(c.patterns);
    EXPECT_EQ(exclusions.excludes(c.name), c.excluded) << c.name;
  }
}

TEST(ExclusionsTest, AnItemIsNamedByItsLastComponent) {
  vorn_testing::ScratchDir dir;
  dir.write("tree/sub/f.txt", "f");
  EXPECT_EQ(Exclusions::entryNameOf(dir.path("tree/sub/f.txt")), "f.txt");
  EXPECT_EQ(Exclusions::entryNameOf(dir.path("tree") + "/"), "tree/");
  EXPECT_EQ(Exclusions::entryNameOf(dir.path("tree/./sub/../sub")), "sub/");
  EXPECT_EQ(Exclusions::entryNameOf("missing/plain"), "plain");
  // A folder's contents go at the root under no name of their own, so no
  // pattern leaves them out whole; the writer asks about each entry.
  for (const std::string& contents : {dir.path("tree") + "/.", dir.path("tree") + "/./", std::string(".")})
    for (const bool keepPaths : {false, true})
      EXPECT_EQ(Exclusions::entryNameOf(contents, keepPaths), "") << contents;
  EXPECT_EQ(Exclusions::entryNameOf(dir.path("tree/sub/.."), false), "tree/");
}

TEST(SourceDateTest, TimesAreSecondsOrUtcDates) {
  const struct {
    const char* text;
    bool valid;
    std::int64_t seconds;
  } cases[] = {
      {"0", true, 0},
      {"1700000000", true, 1700000000},
      {"@1700000000", true, 1700000000},
      {"1970-01-01", true, 0},
      {"2000-01-02T03:04:05", true, 946782245},
      {"2000-01-02 03:04:05Z", true, 946782245},
      {"2000-01-02T03:04", true, 946782240},
      {"2024-02-29", true, 1709164800},  // a leap day
      {"2023-02-29", false, 0},
      {"2000-13-01", false, 0},
      {"2000-01-02T24:00", false, 0},
      {"1969-12-31", false, 0},
      {"-1", false, 0},
      {"", false, 0},
      {"@", false, 0},
      {"12x", false, 0},
      {"2000-01-02T03:04:05+01:00", false, 0},  // UTC only
      {"253402300799", true, 253402300799},
      {"253402300800", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t seconds = -7;
    EXPECT_EQ(parseTime(c.text, seconds), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
  std::int64_t seconds;
  EXPECT_TRUE(parseEpochSeconds("1700000000", seconds));
  EXPECT_FALSE(parseEpochSeconds("@1700000000", seconds));  // digits only, as the convention says
  EXPECT_FALSE(parseEpochSeconds("2000-01-01", seconds));
  EXPECT_FALSE(parseEpochSeconds(" 1", seconds));
}

TEST(FilesFromTest, OnePathALineWithoutLineEndsOrEmptyLines) {
  vorn_testing::ScratchDir dir;
  const struct {
    std::string content;
    std::vector<std::string> items;
  } cases[] = {
      {"a\nb c\n", {"a", "b c"}},
      {"a\r\nb\r\n", {"a", "b"}},  // CR LF
      {"\n\na\n\n", {"a"}},
      {"last line without end", {"last line without end"}},
      {"  spaced  \n-dash\n", {"  spaced  ", "-dash"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::string list = dir.write("list.txt", c.content);
    std::vector<std::string> items{"earlier"};
    Failure error;
    ASSERT_TRUE(readFilesFrom(list, items, error)) << error.reason;
    std::vector<std::string> expected{"earlier"};
    expected.insert(expected.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(items, expected) << c.content;
  }
  std::vector<std::string> items;
  Failure error;
  // (Not "nul.txt": Windows keeps that name for its null device.)
  const std::string nul = dir.write("with-nul.txt", std::string("fine\nbad\0line\n", 14));
  EXPECT_FALSE(readFilesFrom(nul, items, error));
  EXPECT_EQ(error.reason, nul + ": line 2 of the item list holds a NUL byte");
  error = Failure();  // the first failure is kept
  EXPECT_FALSE(readFilesFrom(dir.path("missing.txt"), items, error));
  EXPECT_EQ(error.reason, dir.path("missing.txt") + ": cannot open the item list: No such file or directory");
}

// A byte order mark names the list's encoding; the mark is never part of
// the first path. On POSIX a UTF-16 list becomes UTF-8; on Windows every
// list becomes the ANSI code page, and a character it lacks (no code page
// has U+1F389) fails the list, naming the line.
TEST(FilesFromTest, AByteOrderMarkNamesTheEncoding) {
  vorn_testing::ScratchDir dir;
  const struct {
    std::string content;
    char separator;
    std::vector<std::string> items;  // on POSIX; on Windows too when ASCII
    bool lackingOnWindows;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "a\r\nb\r\n",
       '\n',
       {"a", "b"},
       false},
      {"\xEF\xBB\xBF", '\n', {}, false},
      {std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       '\n',
       {"a", "b"},
       false},
      {std::string("\xFE\xFF\0a\0\n\0\n\0b", 10), '\n', {"a", "b"}, false},
      {std::string("\xFF\xFE"
                   "a\0\0\0\n\0b\0\0\0",
                   12),
       '\0',
       {"a", "\nb"},
       false},
      {std::string("\xEF\xBB\xBF"
                   "a\0b",
                   6),
       '\0',
       {"a", "b"},
       false},
      // A mark only counts at the start: elsewhere it is part of a name.
      {"a\n\xEF\xBB\xBF"
       "b\n",
       '\n',
       {"a",
        "\xEF\xBB\xBF"
        "b"},
       false},
      // U+00E9 and U+1F389 (a surrogate pair) in UTF-16 LE.
      {std::string("\xFF\xFE"
                   "a\0\n\0\xE9\0\n\0\x3C\xD8\x89\xDF",
                   14),
       '\n',
       {"a", "\xC3\xA9", "\xF0\x9F\x8E\x89"},
       true},
      {"\xEF\xBB\xBF"
       "a\n\xF0\x9F\x8E\x89\n",
       '\n',
       {"a", "\xF0\x9F\x8E\x89"},
       true},
  };
  for (const auto& c : cases) {
    const std::string list = dir.write("list.txt", c.content);
    std::vector<std::string> items;
    Failure error;
    const bool read = readFilesFrom(list, items, error, c.separator);
    if (vorn_testing::kWindowsProgram && c.lackingOnWindows) {
      EXPECT_FALSE(read) << c.content;
      EXPECT_TRUE(
          std::regex_match(error.reason, std::regex(".*list.txt: line [23] of the item list has characters "
                                                    "that code page [0-9]+ lacks")))
          << error.reason;
      continue;
    }
    ASSERT_TRUE(read) << error.reason;
    EXPECT_EQ(items, c.items) << c.content;
  }
  const struct {
    std::string content;
    std::string reason;
  } faults[] = {
      {"\xFF\xFE"
       "a",
       ": the item list ends in half a UTF-16 character"},
      {std::string("\xFF\xFE"
                   "a\0\n\0\x3C\xD8\n\0",
                   10),
       ": line 2 of the item list holds an unpaired UTF-16 surrogate"},
  };
  for (const auto& f : faults) {
    const std::string list = dir.write("list.txt", f.content);
    std::vector<std::string> items;
    Failure error;
    EXPECT_FALSE(readFilesFrom(list, items, error));
    EXPECT_EQ(error.reason, list + f.reason);
  }
}

TEST(ProgressTextTest, FitsTheWidthDroppingTheLeastUsefulPartsFirst) {
  ProgressState running;
  running.filesDone = 12;
  running.filesTotal = 30;
  running.bytesDone = 123400000;
  running.bytesTotal = 270000000;
  running.seconds = 4;
  ProgressState finished = running;
  finished.filesDone = 30;
  finished.bytesDone = finished.bytesTotal;
  finished.seconds = 6;
  finished.finished = true;
  ProgressState early = running;
  early.seconds = 0.6;  // no rate yet

  const struct {
    const ProgressState* state;
    std::size_t width;
    const char* text;
  } cases[] = {
      {&running, 200, "vorn-pack: 45% 12/30 files, 123.4/270.0 MB, 30.9 MB/s, 0:05 left"},
      {&running, 60, "45% 12/30 files, 123.4/270.0 MB, 30.9 MB/s, 0:05 left"},
      {&running, 31, "45% 30.9 MB/s, 0:05 left"},
      {&running, 20, "45% 0:05 left"},
      {&running, 5, "45%"},
      {&running, 2, "45"},
      {&early, 80, "vorn-pack: 45% 12/30 files, 123.4/270.0 MB"},
      {&finished, 80, "vorn-pack: 100% 30 files, 270.0 MB in 0:06, 45.0 MB/s"},
      {&finished, 31, "100% 270.0 MB in 0:06"},
  };
  for (const auto& c : cases) {
    const std::string text = progressText(*c.state, c.width);
    EXPECT_EQ(text, c.text) << c.width;
    EXPECT_LE(text.size(), c.width);
  }

  // 99% until the last byte; files when there are no bytes; hours.
  ProgressState almost = running;
  almost.bytesDone = almost.bytesTotal - 1;
  EXPECT_EQ(progressText(almost, 5), "99%");
  ProgressState empties;
  empties.filesDone = 1;
  empties.filesTotal = 4;
  EXPECT_EQ(progressText(empties, 80), "vorn-pack: 25% 1/4 files, 0/0 B");
  ProgressState slow = running;
  slow.seconds = 4000;
  EXPECT_EQ(progressText(slow, 20), "45% 1:19:12 left");
}

TEST(ProgressTextTest, EntryLinesGiveSizeMethodRatioAndName) {
  dzip_progress entry{};
  entry.entry_name = "tree/sub/b.txt";
  entry.entry_size = 50000;
  entry.entry_stored_size = 103;
  entry.entry_method = 8;
  EXPECT_EQ(entryText(entry), "       50000  deflated      100%  tree/sub/b.txt");
  entry.entry_stored_size = 40000;
  entry.entry_encrypted = 1;
  EXPECT_EQ(entryText(entry), "       50000  deflated+AES   20%  tree/sub/b.txt");
  entry.entry_name = "tiny";
  entry.entry_size = 4;
  entry.entry_stored_size = 32;  // AES costs more than it saves
  entry.entry_method = 0;
  EXPECT_EQ(entryText(entry), "           4  stored+AES   -700%  tiny");
  entry.entry_name = "dir/";
  entry.entry_size = entry.entry_stored_size = 0;
  entry.entry_encrypted = 0;
  EXPECT_EQ(entryText(entry), "           0  stored          0%  dir/");
}

// Packages written by the library, then damaged; checkPackage() and 7z must
// agree on each.
class PackageCheckTest : public ::testing::Test {
 protected:
  std::string pack(const std::string& name, int level, const std::string& password, bool manifest = true) {
    using nimbo_core_library::vorn::File;
    const std::string archive = dir_.path(name);
    File package(File::Create, archive);
    package.insert(dir_.path("in"));
    package.compressionLevel(level);
    package.password(password);
    if (manifest) package.info()["k"] = "v";
    EXPECT_TRUE(package.close()) << dzip_last_error();
    return archive;
  }
  // Flips the bits of one byte at `offset` (from the end when negative).
  void flip(const std::string& archive, long offset) {
    std::string bytes = readFile(archive);
    const std::size_t at =
        offset >= 0 ? static_cast<std::size_t>(offset) : bytes.size() - static_cast<std::size_t>(-offset);
    bytes[at] = static_cast<char>(~bytes[at]);
    dir_.write(std::filesystem::path(archive).filename().string(), bytes);
  }
  long offsetOf(const std::string& archive, const std::string& text) {
    return static_cast<long>(readFile(archive).find(text));
  }
  vorn_testing::ScratchDir dir_;
};

TEST_F(PackageCheckTest, PassesSoundPackagesAndCatchesDamageAs7zDoes) {
  // Random bytes fill most of the archive, so its middle is entry data.
  ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(dir_.path("in")) + " && head -c 300000 /dev/urandom > " +
                       shellQuoted(dir_.path("in/random.bin")))
                .status,
            0);
  dir_.write("in/text.txt", "a line of text, a line of text, a line of text\n");
  const long middle = 150000;
  const struct {
    const char* what;
    int level;
    const char* password;
    const char* checkedWith;  // the password given to the check
    // The damage done, if any.
    long flipAt;
    const char* flipText;  // flip the first byte of this text instead
    std::size_t truncateTo;
    const char* problem;  // part of what the check says; "" for a pass
    bool sevenZipSees;    // 7z tells the damage; otherwise Python's zipfile does
  } cases[] = {
      {"deflated", 5, "", "", -1, nullptr, 0, "", true},
      {"stored", 0, "", "", -1, nullptr, 0, "", true},
      {"AES", 9, "pw", "pw", -1, nullptr, 0, "", true},
      {"deflated data", 5, "", "", middle, nullptr, 0, "'in/random.bin'", true},
      {"stored data", 0, "", "", middle, nullptr, 0, "'in/random.bin': CRC error", true},
      {"AES data", 5, "pw", "pw", middle, nullptr, 0, "'in/random.bin'", true},
      {"wrong password", 5, "pw", "other", -1, nullptr, 0, "Wrong password", true},
      {"no password", 5, "pw", "", -1, nullptr, 0, "no password was given", true},
      {"cut short", 5, "", "", -1, nullptr, 1000, "it does not open", true},
      // 7z reads the central directory alone; zipfile compares the local header.
      {"local name differs", 0, "", "", -1, "text.txt", 0, "inconsistent", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = pack("p.zip", c.level, c.password);
    if (c.flipAt >= 0) flip(archive, c.flipAt);
    if (c.flipText != nullptr) flip(archive, offsetOf(archive, c.flipText));  // the first: a local header
    if (c.truncateTo > 0) std::filesystem::resize_file(archive, c.truncateTo);

    const CheckResult result = checkPackage(archive, c.checkedWith);
    const bool sound = std::string(c.problem).empty();
    EXPECT_EQ(result.passed, sound) << result.problem;
    if (sound) {
      EXPECT_EQ(result.entries, 4u);  // in/, its two files, info.dat
    } else {
      EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
    }
    if (c.sevenZipSees)
      EXPECT_EQ(vorn_testing::testWith7z(archive, c.checkedWith).status == 0, sound) << "7z disagrees";
    else
      EXPECT_NE(vorn_testing::listWithZipfile(archive).status, 0) << "zipfile finds it sound";
  }
  // An empty package, and one of directories only.
  std::filesystem::remove_all(dir_.path("in"));
  std::filesystem::create_directories(dir_.path("in/empty"));
  const CheckResult directories = checkPackage(pack("d.zip", 5, "pw", false), "pw");
  EXPECT_TRUE(directories.passed) << directories.problem;
  EXPECT_EQ(directories.entries, 2u);
}

}  // namespace
}  // namespace vorn_pack
