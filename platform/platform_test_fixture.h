// What the platform layer's tests share: a scratch directory of its own for
// each test, and the questions several of them ask of the platform. One
// fixture for every file, so that each test keeps its name
// (PlatformTest.*) wherever its header's tests live.
#ifndef VORN_PLATFORM_PLATFORM_TEST_FIXTURE_H_
#define VORN_PLATFORM_PLATFORM_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_status.h"
#include "support/native_names.h"
#include "support/scratch_dir.h"

namespace vorn_platform_testing {

class PlatformTest : public ::testing::Test {
 protected:
  vorn_testing::ScratchDir dir_;
};

// What statPath() says of `path`, which must succeed.
inline vorn_platform::FileStatus statusOf(const std::string& path, bool followLink) {
  vorn_platform::FileStatus status;
  EXPECT_TRUE(vorn_platform::statPath(
      path, followLink ? vorn_platform::FollowLink::kYes : vorn_platform::FollowLink::kNo, status))
      << path << ": " << errno;
  return status;
}

// The identity statPath() gives, following links.
inline bool identityOf(const std::string& path, vorn_platform::FileIdentity& identity) {
  vorn_platform::FileStatus status;
  if (!vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, status)) return false;
  identity = status.identity;
  return true;
}

// The sample names the code page has, as the library's 8-bit text, with
// their UTF-8.
inline std::vector<std::pair<std::string, std::string>> representableNames() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    std::string native;
    if (vorn_testing::nativeFromUtf8(name.utf8, native)) names.push_back({native, name.utf8});
  }
  return names;
}

}  // namespace vorn_platform_testing

#endif  // VORN_PLATFORM_PLATFORM_TEST_FIXTURE_H_
