#include "quillet/tempfile_allocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "platform/working_file.h"
#include "quillet/dirent.h"
#include "support/scratch_dir.h"
#include "support/temporary_directory_override.h"

namespace nimbo_core_library {
namespace {

// Points the temporary directory at a scratch directory for the test.
class TempfileAllocatorTest : public ::testing::Test {
 protected:
  // Made anew for each test, so a directory set by one test does not carry over to the next.
  void SetUp() override {
    tmp_ = std::make_unique<vorn_testing::TemporaryDirectoryOverride>(dir_.root().string());
  }
  // Ends the override while dir_ still exists. The member order would do the same, since tmp_ is
  // declared last and so destroyed first.
  void TearDown() override { tmp_.reset(); }
  vorn_testing::ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
};

TEST_F(TempfileAllocatorTest, HandsOutPrivateDistinctFilesInTmpdirAndRemovesThem) {
  // Declared outside the inner scope, because the names are needed after the allocator has removed
  // its files.
  std::set<std::string> names;
  {
    TempfileAllocator allocator;
    for (int i = 0; i < 20; ++i) {
      const Path file = allocator.allocate();
      ASSERT_FALSE(file.empty());
      EXPECT_EQ(std::filesystem::path(file.text()).parent_path(), dir_.root());
      EXPECT_TRUE(std::filesystem::is_regular_file(file.text()));
      EXPECT_EQ(std::filesystem::file_size(file.text()), 0u);
#if !defined(_WIN32)
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
      names.insert(file.text());
    }
    // A set drops duplicates, so 20 entries mean that all 20 names differ.
    EXPECT_EQ(names.size(), 20u);
  }
  for (const std::string& name : names) EXPECT_FALSE(Dirent::exists(Path(name))) << name;
  // Also catches a file left under a name that was never returned.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.root()));
}

TEST_F(TempfileAllocatorTest, FailsWithAnEmptyPathWhenTheDirectoryIsUnusable) {
  tmp_->set(dir_.path("missing"));
  TempfileAllocator allocator;
  EXPECT_TRUE(allocator.allocate().empty());
}

TEST_F(TempfileAllocatorTest, SaysWhyNoFileCouldBeCreatedAndForgetsItOnSuccess) {
  dir_.write("a-file", "");
  TempfileAllocator allocator;
  EXPECT_EQ(allocator.lastError(), "");
  const struct {
    std::string directory;
    std::errc error;
  } cases[] = {
      {dir_.path("missing"), std::errc::no_such_file_or_directory},
      {dir_.path("a-file"), std::errc::not_a_directory},
  };
  // One allocator serves every case, so each failure has to replace the message of the one before.
  for (const auto& c : cases) {
    tmp_->set(c.directory);
    EXPECT_TRUE(allocator.allocate().empty()) << c.directory;
    // The folder as named, and the variable that named it.
#if defined(_WIN32)
    EXPECT_EQ(allocator.lastError().rfind("the temporary directory '" + c.directory, 0), 0u)
        << allocator.lastError();
    EXPECT_NE(allocator.lastError().find("' named by TMP cannot be used: "), std::string::npos)
        << allocator.lastError();
#else
    EXPECT_EQ(allocator.lastError(),
              "the temporary directory '" + c.directory +
                  "' named by TMPDIR cannot be used: " + std::make_error_code(c.error).message());
#endif
  }
#if !defined(_WIN32)
  // This directory exists and can be read, so the failure comes from creating the file and not
  // from finding the directory; hence the different wording of the message.
  if (::geteuid() != 0) {  // root may write anywhere
    const std::string locked = dir_.path("locked");
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    tmp_->set(locked);
    EXPECT_TRUE(allocator.allocate().empty());
    EXPECT_EQ(allocator.lastError(), "cannot create a file in '" + locked + "': Permission denied");
  }
#endif
  tmp_->set(dir_.root().string());
  // The same allocator recovers once the directory is usable, and the success clears the last
  // message.
  EXPECT_FALSE(allocator.allocate().empty());
  EXPECT_EQ(allocator.lastError(), "");
}

// A relative temporary directory gives absolute names, which stay valid
// when the working directory changes.
TEST_F(TempfileAllocatorTest, RelativeDirectoryGivesAbsolutePaths) {
  std::filesystem::create_directory(dir_.root() / "rel");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.root());
  tmp_->set("rel");
  TempfileAllocator allocator;
  const Path file = allocator.allocate();
  // Goes back before the assertions: a failing ASSERT returns from the test at once and would
  // leave the process in the scratch directory.
  std::filesystem::current_path(before);
  ASSERT_FALSE(file.empty()) << allocator.lastError();
  EXPECT_TRUE(std::filesystem::path(file.text()).is_absolute()) << file.text();
  // Compares the directories themselves and not their spelling, which may differ where the scratch
  // path contains links.
  EXPECT_TRUE(
      std::filesystem::equivalent(std::filesystem::path(file.text()).parent_path(), dir_.root() / "rel"));
}

#if !defined(_WIN32)
// An empty TMPDIR counts as unset, as in glibc and mktemp: /tmp is used.
TEST_F(TempfileAllocatorTest, EmptyTmpdirMeansTheSystemsDefault) {
  ::setenv("TMPDIR", "", 1);
  // This file lands outside dir_, so the allocator's destructor is what cleans it up.
  TempfileAllocator allocator;
  const Path file = allocator.allocate();
  ASSERT_FALSE(file.empty()) << allocator.lastError();
  EXPECT_EQ(std::filesystem::path(file.text()).parent_path(), "/tmp");
}
#endif

// A working file beside a file: named after it, empty, held, with the
// permissions of any new file; moved over the file, it is the caller's;
// otherwise it goes with the allocator.
TEST_F(TempfileAllocatorTest, WorkingFileBesideAFileIsMovedOverItOrRemoved) {
  const std::string target = dir_.write("out/package.zip", "old");
  std::string kept, dropped;
  {
    TempfileAllocator allocator;
    const Path working = allocator.allocateBeside(target);
    ASSERT_FALSE(working.empty()) << allocator.lastError();
    const std::string name = std::filesystem::path(working.text()).filename().string();
    EXPECT_EQ(name.rfind("package.zip.vorn-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("package.zip.vorn-XXXXXX.part").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".part");
    EXPECT_EQ(vorn_testing::readFile(working.text()), "");
    EXPECT_TRUE(vorn_platform::isHeldWorkingFile(working.text()));
    std::ofstream(working.text(), std::ios::binary) << "content";
#if !defined(_WIN32)
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(working.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
#endif
    EXPECT_TRUE(allocator.moveOver(working, target)) << allocator.lastError();
    EXPECT_EQ(vorn_testing::readFile(target), "content");
    EXPECT_FALSE(allocator.moveOver(working, target)) << "no longer the allocator's";

    const Path other = allocator.allocateBeside(target);
    ASSERT_FALSE(other.empty());
    dropped = other.text();
    std::filesystem::create_directories(dir_.root() / "dir" / "full");
    EXPECT_FALSE(allocator.moveOver(other, dir_.path("dir")));
    EXPECT_NE(allocator.lastError().find("cannot rename '" + dropped + "' to '" + dir_.path("dir") + "': "),
              std::string::npos)
        << allocator.lastError();
  }
  EXPECT_EQ(vorn_testing::readFile(target), "content");
  EXPECT_FALSE(std::filesystem::exists(dropped));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.root() / "out"),
                          std::filesystem::directory_iterator()),
            1);
}

// The reason names the folder as the file's path names it.
TEST_F(TempfileAllocatorTest, NoWorkingFileSaysWhatIsWrongWithTheFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.root());
  dir_.write("a-file", "");
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {"nodir/out.zip", "the folder 'nodir' does not exist"},
      {"a/b/out.zip", "the folder 'a/b' does not exist"},
      {"a-file/out.zip", "'a-file' is not a folder"},
  };
  for (const auto& c : cases) {
    TempfileAllocator allocator;
    EXPECT_TRUE(allocator.allocateBeside(c.file).empty()) << c.file;
    EXPECT_EQ(allocator.lastError(), c.reason) << c.file;
  }
#if !defined(_WIN32)
  if (::geteuid() != 0) {  // root may write anywhere
    std::filesystem::create_directory("locked");
    ::chmod("locked", 0555);
    TempfileAllocator allocator;
    EXPECT_TRUE(allocator.allocateBeside("locked/out.zip").empty());
    EXPECT_EQ(allocator.lastError(), "cannot create a file in the folder 'locked': Permission denied");
  }
#endif
  std::filesystem::current_path(before);
}

#if !defined(_WIN32)
// A process stopped by a signal never runs its allocators' destructors: the
// shutdown removes their files and refuses new ones. Process-wide for good,
// so it runs in a child.
TEST_F(TempfileAllocatorTest, ShutdownRemovesEveryLiveFileAndRefusesNewOnes) {
  const pid_t child = ::fork();
  if (child == 0) {
    TempfileAllocator first, second;
    const Path a = first.allocate(), b = second.allocate();
    const Path beside = second.allocateBeside(a.text() + ".zip");
    if (a.empty() || b.empty() || !Dirent::exists(a) || !Dirent::exists(b) || !Dirent::exists(beside))
      ::_exit(1);
    TempfileAllocator::removeAllForShutdown();
    if (Dirent::exists(a) || Dirent::exists(b) || Dirent::exists(beside)) ::_exit(2);
    if (!first.allocate().empty() || first.lastError().empty()) ::_exit(3);
    if (!first.allocateBeside(a.text() + ".zip").empty() || second.moveOver(beside, "x")) ::_exit(5);
    ::_exit(std::filesystem::is_empty(std::filesystem::temp_directory_path()) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace nimbo_core_library
