// temporaryDirectory(): a name of the code page for a folder named in any
// sample name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/temporary_directory.h"
#include "platform/unique_file.h"
#include "platform_test_fixture.h"
#include "support/native_names.h"
#include "support/temporary_directory_override.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::NewFilePermissions;
using vorn_platform_testing::PlatformTest;

TEST_F(PlatformTest, TemporaryDirectoryNamedInEverySampleName) {
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    const std::string folder = std::string("tmp-") + name.utf8;
    fs::create_directories(dir_.root() / vorn_testing::pathFromUtf8(folder));
    const vorn_testing::Utf8TemporaryDirectoryOverride tmp(dir_.root().string() + "/" + folder);
    std::string directory;
    ASSERT_TRUE(vorn_platform::temporaryDirectory(directory)) << name.script;
    // A text of the code page (its 8.3 form where the code page lacks a
    // character) that names the folder itself.
    const std::string file = vorn_platform::createUniqueFile(vorn_platform::childPath(directory, "t-"), 6, "",
                                                             NewFilePermissions::kOwnerOnly, nullptr);
    ASSERT_FALSE(file.empty()) << directory;
    EXPECT_FALSE(fs::is_empty(dir_.root() / vorn_testing::pathFromUtf8(folder))) << directory;
    EXPECT_TRUE(vorn_platform::deleteFile(file));
  }
}

}  // namespace
