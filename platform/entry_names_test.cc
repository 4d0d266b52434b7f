// Entry names: the UTF-8 of the native names, and back for messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/entry_names.h"
#include "platform_test_fixture.h"

namespace {

using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::representableNames;

TEST_F(PlatformTest, EntryNamesAreTheUtf8OfTheNativeNames) {
  for (const auto& name : representableNames()) {
    std::string entry;
    ASSERT_TRUE(vorn_platform::entryNameFromNative(name.first + "/x.txt", entry));
    EXPECT_EQ(entry, name.second + "/x.txt");
    EXPECT_EQ(vorn_platform::entryNameForMessage(entry), name.first + "/x.txt");
  }
  std::string ascii;
  ASSERT_TRUE(vorn_platform::entryNameFromNative("tree/a b.txt", ascii));
  EXPECT_EQ(ascii, "tree/a b.txt");
}

}  // namespace
