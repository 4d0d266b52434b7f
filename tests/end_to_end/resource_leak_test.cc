// Building packages, successfully or not, leaves no descriptor (handle on
// Windows) open and no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/open_handles.h"
#include "support/scratch_dir.h"
#include "support/temporary_directory_override.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

namespace fs = std::filesystem;
using vorn_testing::openHandles;

TEST(ResourceLeakTest, NoDescriptorOrTemporaryFileOutlivesAPackage) {
  vorn_testing::ScratchDir dir;
  fs::create_directory(dir.root() / "tmp");
  const vorn_testing::TemporaryDirectoryOverride tmp(dir.path("tmp"));
  const std::string item = dir.write("in/item.txt", "item");
  dir.write("in/info.dat", "clashes with the manifest");

  const std::size_t before = openHandles();
  for (int round = 0; round < 5; ++round) {
    File ok(File::Create, dir.path("ok.zip"));  // archive and manifest
    ok.insert(item);
    ok.password("pw");
    ok.info().addCommand("c", "a");
    EXPECT_TRUE(ok.close());

    File missing(File::Create, dir.path("missing.zip"));  // the writer fails
    missing.insert(dir.path("in/none"));
    missing.info();
    EXPECT_FALSE(missing.close());

    File clash(File::Create, dir.path("clash.zip"));  // refused up front: beside the manifest
    clash.insert(dir.path("in/info.dat"));
    clash.info();
    EXPECT_FALSE(clash.close());

    File quoted(File::Create, dir.path("quoted.zip"));  // refused up front
    quoted.insert("a\"b");
    EXPECT_FALSE(quoted.close());
  }
  EXPECT_EQ(openHandles(), before);
  EXPECT_TRUE(fs::is_empty(dir.root() / "tmp"));
  std::size_t besideArchives = 0;
  for (const auto& entry : fs::directory_iterator(dir.root())) besideArchives += entry.is_regular_file();
  EXPECT_EQ(besideArchives, 1u) << "ok.zip only";
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
