// Working files: their shape, their hold, and the sweep that removes what
// killed runs left, and only that.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/working_file.h"
#include "platform_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::NewFilePermissions;
using vorn_platform::WorkingFile;
using vorn_platform_testing::PlatformTest;

std::set<std::string> namesIn(const fs::path& dir) {
  const std::vector<std::string> names = vorn_testing::namesIn(dir);
  return std::set<std::string>(names.begin(), names.end());
}

TEST(WorkingFileNameTest, ShapesOfThisVersionAndEarlierOnesAreKnownAndNothingElse) {
  const struct {
    const char* name;
    bool workingFileOfPackage;  // of "package.zip"
  } cases[] = {
      {"package.zip.vorn-abcdef.part", true},
      {"package.zip.vorn-234567.part", true},
      {"package.zip.dzip-abcdef.part", true},                   // the writer's, before
      {"package.zip.vorn-pack-abcdef", true},                   // the tool's, before
      {"package.zip.vorn-abcdef.part.dzip-ghijkl.part", true},  // the library's, through the writer
      {"package.zip.vorn-pack-abcdef.vorn-ghijkl.part.dzip-mnopqr.part", true},
      {"package.zip", false},
      {"package.zip.vorn-abcde.part", false},   // five random characters
      {"package.zip.vorn-abcdeF.part", false},  // not of the random alphabet
      {"package.zip.vorn-abcde1.part", false},  // nor this
      {"package.zip.vorn-abcdef.partial", false},
      {"package.zip.vorn-abcdef", false},  // no suffix
      {"package.zip.vorn-abcdef.part.old", false},
      {"other.zip.vorn-abcdef.part", false},   // another target's
      {"package.zi.vorn-abcdef.part", false},  // a short cut where nothing needed cutting
      {"xpackage.zip.vorn-abcdef.part", false},
  };
  const std::string target = "dir/package.zip";
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_platform::isWorkingFileOf(c.name, target), c.workingFileOfPackage) << c.name;
    if (c.workingFileOfPackage) {
      EXPECT_TRUE(vorn_platform::isWorkingFileName(std::string("dir/") + c.name)) << c.name;
      EXPECT_EQ(vorn_platform::workingFileTarget(std::string("dir/") + c.name), target) << c.name;
    }
  }
  // A target whose own name has the shape: its working files are its name
  // and more tags.
  EXPECT_TRUE(vorn_platform::isWorkingFileOf("p.zip.vorn-abcdef.part.vorn-ghijkl.part",
                                             "dir/p.zip.vorn-abcdef.part"));
  EXPECT_FALSE(vorn_platform::isWorkingFileOf("p.zip.vorn-ghijkl.part", "dir/p.zip.vorn-abcdef.part"));
  EXPECT_FALSE(vorn_platform::isWorkingFileName("dir/package.zip"));
  EXPECT_FALSE(vorn_platform::isWorkingFileName("dir/.vorn-abcdef.part")) << "beside no name";
  EXPECT_EQ(vorn_platform::workingFileTarget("dir/package.zip"), "dir/package.zip");
}

// A working file is held while its WorkingFile has it; moved over its
// target it is the target, no longer a working file; removed, it is gone.
TEST_F(PlatformTest, WorkingFileIsHeldUntilMovedOrRemoved) {
  const std::string target = dir_.write("out/package.zip", "old");
  std::string moved, removed;
  {
    WorkingFile working;
    ASSERT_TRUE(working.create(target, NewFilePermissions::kDefault)) << errno;
    moved = working.path();
    EXPECT_TRUE(vorn_platform::isWorkingFileOf(fs::path(moved).filename().string(), target)) << moved;
    EXPECT_EQ(fs::file_size(moved), 0u);
    EXPECT_TRUE(vorn_platform::isHeldWorkingFile(moved));
    std::ofstream(moved, std::ios::binary) << "new";
    EXPECT_TRUE(working.moveOver(target));
    EXPECT_EQ(working.path(), "");
    EXPECT_EQ(vorn_testing::readFile(target), "new");
    EXPECT_FALSE(fs::exists(moved));

    ASSERT_TRUE(working.create(target, NewFilePermissions::kOwnerOnly));
    removed = working.path();
    EXPECT_NE(removed, moved);
    EXPECT_TRUE(vorn_platform::isHeldWorkingFile(removed));
  }
  EXPECT_FALSE(fs::exists(removed)) << "removed with its WorkingFile";
  EXPECT_EQ(namesIn(dir_.root() / "out"), std::set<std::string>{"package.zip"});
  // Where no file can be made, nothing is.
  WorkingFile none;
  EXPECT_FALSE(none.create(dir_.path("missing/package.zip"), NewFilePermissions::kDefault));
  EXPECT_EQ(none.path(), "");
}

// What a killed run left, of every shape, goes when a run starts beside the
// same target; what a live run holds (here another WorkingFile of this
// process, on a handle of its own), other targets' files and what only
// looks alike stay.
TEST_F(PlatformTest, SweepRemovesWhatNoRunHoldsAndOnlyThat) {
  const std::string target = dir_.path("out/package.zip");
  const char* const left[] = {
      "package.zip.vorn-abcdef.part",
      "package.zip.dzip-abcdef.part",
      "package.zip.vorn-pack-abcdef",
      "package.zip.vorn-pack-abcdef.vorn-ghijkl.part.dzip-mnopqr.part",
  };
  const char* const kept[] = {
      "package.zip",
      "package.zip.vorn-abcdef.partial",
      "other.zip.vorn-abcdef.part",
      "notes.txt",
  };
  for (const char* name : left) dir_.write(std::string("out/") + name, "torn");
  for (const char* name : kept) dir_.write(std::string("out/") + name, "someone's");
  fs::create_directories(dir_.root() / "out" / "package.zip.vorn-qrstuv.part");  // a folder: not a file
  WorkingFile live;
  ASSERT_TRUE(live.create(target, NewFilePermissions::kDefault));

  WorkingFile mine;
  ASSERT_TRUE(mine.create(target, NewFilePermissions::kDefault));  // sweeps first
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("package.zip.vorn-qrstuv.part");
  expected.insert(fs::path(live.path()).filename().string());
  expected.insert(fs::path(mine.path()).filename().string());
  EXPECT_EQ(namesIn(dir_.root() / "out"), expected);
  for (const char* name : kept)
    EXPECT_EQ(vorn_testing::readFile(dir_.path(std::string("out/") + name)), "someone's");

  // Once its run lets it go, a working file is a leftover like the others.
  live.remove();
  dir_.write("out/package.zip.vorn-zzzzzz.part", "torn");
  vorn_platform::removeLeftoverWorkingFiles(target);
  EXPECT_FALSE(fs::exists(dir_.path("out/package.zip.vorn-zzzzzz.part")));
  EXPECT_TRUE(fs::exists(mine.path()));
}

#if !defined(_WIN32)
TEST_F(PlatformTest, WorkingFilesBesideLongNamesFitTheNameLimit) {
  std::string accented = "x";  // then 250 bytes of two-byte UTF-8 characters
  for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
  // 255 bytes is the name limit of the file systems the tests run on.
  // ".vorn-", six random characters and ".part" take 17 bytes of them.
  const struct {
    std::string file;
    std::size_t kept;  // bytes of the file's name that the new name keeps
  } cases[] = {
      {std::string(221, 'a'), 221},                            // fits as it is
      {std::string(238, 'b'), 238},                            // fits to the byte
      {std::string(239, 'c'), 238},                            // one byte over
      {std::string(250, 'd') + ".zip", 238},                   // a 254-byte name
      {std::string(255, 'e'), 238},          {accented, 237},  // byte 238 would split a character
  };
  for (const auto& c : cases) {
    WorkingFile working;
    ASSERT_TRUE(working.create(dir_.path(c.file), NewFilePermissions::kDefault))
        << c.file.size() << " bytes: " << std::strerror(errno);
    EXPECT_TRUE(fs::is_regular_file(working.path()));
    const std::string name = fs::path(working.path()).filename().string();
    EXPECT_EQ(name.size(), c.kept + 17) << name;
    EXPECT_EQ(name.substr(0, c.kept + 6), c.file.substr(0, c.kept) + ".vorn-") << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;
    // Cut short or not, it is known for a working file of its target.
    EXPECT_TRUE(vorn_platform::isWorkingFileOf(name, dir_.path(c.file))) << name;
    EXPECT_TRUE(vorn_platform::isHeldWorkingFile(working.path())) << name;
  }
}
#else
TEST_F(PlatformTest, WorkingFilesBesideLongPathsFitThePathLimit) {
  // The ANSI calls take paths of at most MAX_PATH - 1 (259) characters.
  const std::string directory = fs::absolute(dir_.root()).string() + "\\";
  ASSERT_LT(directory.size(), 200u);
  for (const std::size_t length : {std::size_t{250}, std::size_t{259}}) {
    const std::string file = directory + std::string(length - directory.size(), 'f');
    WorkingFile working;
    ASSERT_TRUE(working.create(file, NewFilePermissions::kDefault)) << length << ": " << std::strerror(errno);
    const std::string& path = working.path();
    EXPECT_EQ(path.size(), 259u) << path;
    EXPECT_EQ(path.substr(0, path.size() - 17), file.substr(0, path.size() - 17)) << path;
    EXPECT_EQ(path.substr(path.size() - 17, 6), ".vorn-") << path;
    EXPECT_EQ(path.substr(path.size() - 5), ".part") << path;
    EXPECT_TRUE(vorn_platform::isWorkingFileOf(fs::path(path).filename().string(), file)) << path;
  }
}
#endif

}  // namespace
