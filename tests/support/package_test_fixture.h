// A fixture for package tests against the recording dzip() stand-in: a
// scratch directory, TMPDIR pointed into it, and a clean recording.
#ifndef VORN_TESTS_SUPPORT_PACKAGE_TEST_FIXTURE_H_
#define VORN_TESTS_SUPPORT_PACKAGE_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/recording_dzip.h"
#include "support/scratch_dir.h"
#include "support/temporary_directory_override.h"

namespace vorn_testing {

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRecording();
    std::filesystem::create_directory(dir_.root() / "tmp");
    tmp_ = std::make_unique<TemporaryDirectoryOverride>(dir_.path("tmp"));
  }
  void TearDown() override { tmp_.reset(); }

  const std::vector<RecordedCall>& calls() const { return recordedCalls(); }
  bool temporaryDirectoryEmpty() const { return std::filesystem::is_empty(dir_.root() / "tmp"); }

  ScratchDir dir_;

 private:
  std::unique_ptr<TemporaryDirectoryOverride> tmp_;
};

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_PACKAGE_TEST_FIXTURE_H_
