// A fixture for package tests against the recording dzip() stand-in: a
// scratch directory, TMPDIR pointed into it, and a clean recording.
#ifndef VORN_SRC_PACKAGE_PACKAGE_TEST_FIXTURE_H_
#define VORN_SRC_PACKAGE_PACKAGE_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../tests/support/scratch_dir.h"
#include "archive/recording_dzip.h"

namespace vorn_testing {

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRecording();
    std::filesystem::create_directory(dir_.root() / "tmp");
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    if (hadTmpdir_) savedTmpdir_ = old;
    ::setenv("TMPDIR", dir_.path("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_) ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

  const std::vector<RecordedCall>& calls() const { return recordedCalls(); }
  bool temporaryDirectoryEmpty() const { return std::filesystem::is_empty(dir_.root() / "tmp"); }

  ScratchDir dir_;

 private:
  std::string savedTmpdir_;
  bool hadTmpdir_ = false;
};

}  // namespace vorn_testing

#endif  // VORN_SRC_PACKAGE_PACKAGE_TEST_FIXTURE_H_
