// The independent readers on one archive, each to take it without a
// warning: bsdtar lists it, 7-Zip tests every entry (data, sizes and CRC;
// AES entries with the password), Info-ZIP unzip lists or tests it. Python's
// zipfile is each caller's own (support/python_zipfile.h), as what it reads
// differs from test to test.
#ifndef VORN_TESTS_SUPPORT_EVERY_READER_H_
#define VORN_TESTS_SUPPORT_EVERY_READER_H_

#include <gtest/gtest.h>

#include <string>

#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/seven_zip.h"

namespace vorn_testing {

// What Info-ZIP unzip is asked: nothing, a listing, or a test of every
// entry's data (it reads no AES, and inflates on one thread, slowly).
enum class UnzipCheck { kNone, kList, kTest };

// Runs bsdtar, 7-Zip (with `password`, "" for none) and unzip on `archive`,
// expecting each to take it without a warning; returns bsdtar's verbose
// listing, for the caller's own checks.
inline std::string expectReadersTake(const std::string& archive, const std::string& password,
                                     UnzipCheck unzip) {
  const CommandResult listed = runCommand(bsdtarProgram() + " -tvf " + shellQuoted(archive));
  EXPECT_EQ(listed.status, 0) << listed.output;

  const CommandResult tested = testWith7z(archive, password);
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_EQ(tested.output.find("Warning"), std::string::npos) << tested.output;
  EXPECT_EQ(tested.output.find("Headers Error"), std::string::npos) << tested.output;

  if (unzip != UnzipCheck::kNone) {
    const CommandResult unzipped =
        runCommand(unzipProgram() + (unzip == UnzipCheck::kTest ? " -t " : " -l ") + shellQuoted(archive));
    EXPECT_EQ(unzipped.status, 0) << unzipped.output;
    EXPECT_EQ(unzipped.output.find("warning"), std::string::npos) << unzipped.output;
  }
  return listed.output;
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_EVERY_READER_H_
