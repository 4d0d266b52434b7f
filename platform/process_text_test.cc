// Environment variables and the command line's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_text.h"
#include "platform_test_fixture.h"
#include "support/temporary_directory_override.h"

namespace {

using vorn_platform_testing::PlatformTest;

TEST_F(PlatformTest, EnvironmentVariablesAndArguments) {
  std::string value = "untouched";
  EXPECT_EQ(vorn_platform::environmentVariable("VORN_PLATFORM_TEST_UNSET", value),
            vorn_platform::Variable::kUnset);
  vorn_testing::setEnv("VORN_PLATFORM_TEST_SET", "a value");
  // EXPECT rather than ASSERT, so a failed check still reaches unsetEnv() and the variable does
  // not stay set for later tests.
  EXPECT_EQ(vorn_platform::environmentVariable("VORN_PLATFORM_TEST_SET", value),
            vorn_platform::Variable::kSet);
  EXPECT_EQ(value, "a value");
  vorn_testing::unsetEnv("VORN_PLATFORM_TEST_SET");

  char program[] = "program";
  char argument[] = "an argument";
  // Shaped as main() receives it: the count 2 passed below leaves out the closing null, which
  // could not become a string.
  char* argv[] = {program, argument, nullptr};
  std::vector<std::string> arguments;
  vorn_platform::Failure failure;
  ASSERT_TRUE(vorn_platform::commandLineArguments(2, argv, arguments, failure)) << failure.reason;
  // An ASSERT, because reading arguments[0] of an empty vector is undefined.
  ASSERT_FALSE(arguments.empty());  // on Windows the test program's own command line
  EXPECT_FALSE(arguments[0].empty());
}

}  // namespace
