#include "quillet/tempfile_allocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "../../tests/support/scratch_dir.h"
#include "quillet/dirent.h"

namespace nimbo_core_library {
namespace {

// Points TMPDIR at a scratch directory for the test's lifetime.
class TempfileAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) saved_ = old, hadTmpdir_ = true;
    ::setenv("TMPDIR", dir_.root().c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_) ::setenv("TMPDIR", saved_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  vorn_testing::ScratchDir dir_;
  std::string saved_;
  bool hadTmpdir_ = false;
};

TEST_F(TempfileAllocatorTest, HandsOutPrivateDistinctFilesInTmpdirAndRemovesThem) {
  std::set<std::string> names;
  {
    TempfileAllocator allocator;
    for (int i = 0; i < 20; ++i) {
      const Path file = allocator.allocate();
      ASSERT_FALSE(file.empty());
      EXPECT_EQ(std::filesystem::path(file.text()).parent_path(), dir_.root());
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      EXPECT_EQ(info.st_size, 0);
      names.insert(file.text());
    }
    EXPECT_EQ(names.size(), 20u);
  }
  for (const std::string& name : names) EXPECT_FALSE(Dirent::exists(Path(name))) << name;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.root()));
}

TEST_F(TempfileAllocatorTest, FailsWithAnEmptyPathWhenTheDirectoryIsUnusable) {
  ::setenv("TMPDIR", dir_.path("missing").c_str(), 1);
  TempfileAllocator allocator;
  EXPECT_TRUE(allocator.allocate().empty());
}

}  // namespace
}  // namespace nimbo_core_library
