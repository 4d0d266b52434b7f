#include "quillet/tempfile_allocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "quillet/dirent.h"
#include "support/scratch_dir.h"
#include "support/temporary_directory_override.h"

namespace nimbo_core_library {
namespace {

// Points the temporary directory at a scratch directory for the test.
class TempfileAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<vorn_testing::TemporaryDirectoryOverride>(dir_.root().string());
  }
  void TearDown() override { tmp_.reset(); }
  vorn_testing::ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
};

TEST_F(TempfileAllocatorTest, HandsOutPrivateDistinctFilesInTmpdirAndRemovesThem) {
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
    EXPECT_EQ(names.size(), 20u);
  }
  for (const std::string& name : names) EXPECT_FALSE(Dirent::exists(Path(name))) << name;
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
  for (const auto& c : cases) {
    tmp_->set(c.directory);
    EXPECT_TRUE(allocator.allocate().empty()) << c.directory;
    EXPECT_EQ(allocator.lastError().rfind("the temporary directory cannot be used: ", 0), 0u)
        << allocator.lastError();
#if !defined(_WIN32)
    EXPECT_EQ(allocator.lastError(),
              "the temporary directory cannot be used: " + std::make_error_code(c.error).message());
#endif
  }
#if !defined(_WIN32)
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
  std::filesystem::current_path(before);
  ASSERT_FALSE(file.empty()) << allocator.lastError();
  EXPECT_TRUE(std::filesystem::path(file.text()).is_absolute()) << file.text();
  EXPECT_TRUE(
      std::filesystem::equivalent(std::filesystem::path(file.text()).parent_path(), dir_.root() / "rel"));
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
    if (a.empty() || b.empty() || !Dirent::exists(a) || !Dirent::exists(b)) ::_exit(1);
    TempfileAllocator::removeAllForShutdown();
    if (Dirent::exists(a) || Dirent::exists(b)) ::_exit(2);
    if (!first.allocate().empty() || first.lastError().empty()) ::_exit(3);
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
