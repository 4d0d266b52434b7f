#include "quillet/tempfile_allocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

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

}  // namespace
}  // namespace nimbo_core_library
